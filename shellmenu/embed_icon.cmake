# Writes the PNG at INPUT as a byte array into the C++ source OUTPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "#include \"shellmenu/program_icon.h\"\n\n"
  "namespace vantrel::shellmenu {\nnamespace {\nconstexpr unsigned char kIcon[] = {${bytes}};\n}\n\n"
  "std::span<const std::byte> program_icon_png() {\n"
  "    return {reinterpret_cast<const std::byte*>(kIcon), sizeof kIcon};\n}\n\n"
  "}  // namespace vantrel::shellmenu\n")
