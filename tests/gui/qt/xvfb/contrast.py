# The contrast of what a screenshot shows, as WCAG 2 measures it: the relative
# luminance of two sRGB colours, the lighter's plus 0.05 over the darker's.
#   contrast.py PNG X Y X2 Y2   the colours at (X, Y) and (X2, Y2) and their ratio
import subprocess, sys

sys.dont_write_bytecode = True


def luminance(rgb):
    def linear(c):
        c = c / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def pixels(png, points):
    """The colours of the PNG at the points, as (r, g, b), in their order."""
    out = []
    for x, y in points:
        text = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                              check=True, capture_output=True, text=True).stdout
        hex_colour = text.split("#", 2)[-1][:6] if "#" in text else "000000"
        out.append(tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)))
    return out


def hex_of(rgb):
    return "#%02X%02X%02X" % rgb


if __name__ == "__main__":
    png, x, y, x2, y2 = sys.argv[1], *map(int, sys.argv[2:6])
    a, b = pixels(png, [(x, y), (x2, y2)])
    print("%s on %s: %.2f:1" % (hex_of(a), hex_of(b), ratio(a, b)))
