# The walkthrough's judgement of clipped and overprinted texts, on extents
# taken from real screens: a Thai label wider than its button, a text pushed
# past the window's edge, two rows printed over each other, and the layouts
# that must pass (neighbours that touch, a dialog's text over the content).
import sys
import unittest

# Leaves no byte-code beside the sources.
sys.dont_write_bytecode = True
from layout_check import Shown, problems

WINDOW = (0, 0, 800, 600)
BUTTON = ("push button OK", (300, 500, 80, 32))
CASES = [
    # name, texts, expected problem words (empty: passes)
    ("a label inside its button", [Shown("OK", (320, 508, 40, 16), "bar", [BUTTON])], []),
    ("a label wider than its button", [Shown("ตกลงและดำเนินการต่อ", (296, 508, 130, 16), "bar", [BUTTON])],
     ["leaves its push button OK"]),
    ("a text past the right edge", [Shown("Destination: /home/user", (700, 40, 140, 15), "pane", [])],
     ["leaves the window"]),
    ("a text above the top", [Shown("Title", (10, -8, 60, 20), "pane", [])], ["leaves the window"]),
    ("two rows printed over each other",
     [Shown("Extracting", (10, 40, 200, 17), "pane", []), Shown("Checking disk space", (10, 50, 200, 15), "pane", [])],
     ["overlaps"]),
    ("rows that touch", [Shown("one", (10, 40, 200, 17), "pane", []), Shown("two", (10, 57, 200, 17), "pane", [])], []),
    ("a rounding pixel of overlap", [Shown("one", (10, 40, 200, 17), "pane", []), Shown("two", (10, 56, 200, 17), "pane", [])],
     []),
    ("a dialog's text over the content behind",
     [Shown("Checking disk space", (44, 70, 416, 15), "pane", []), Shown("Password required", (70, 80, 340, 17), "dialog", [])],
     []),
]


class LayoutCheck(unittest.TestCase):
    def test_cases(self):
        for name, texts, expected in CASES:
            with self.subTest(name):
                found = problems("Window", WINDOW, texts)
                self.assertEqual(len(found), len(expected), found)
                for words, problem in zip(expected, found):
                    self.assertIn(words, problem)


if __name__ == "__main__":
    unittest.main()
