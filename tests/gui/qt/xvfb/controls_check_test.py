# The judge of the controls walk, on made-up trees: each case is a fault the
# walk must report, or a sound window it must pass.
import sys
import unittest

sys.dont_write_bytecode = True
from controls_check import Control, problems

ADD = Control((0, 1), "Add", "push button", True, ["Press"], group=(0,))
EXTRACT = Control((0, 2), "Extract", "push button", False, ["Press"], group=(0,))
FIELD = Control((1,), "Folder", "text", True, ["SetFocus"])
ROW = Control((2, 0), "a.zip", "list item", True, ["Press"], group=(2,))
QUIT = Control((3, 0), "Quit", "menu item", True, ["Press"], in_menu=True)


class ControlsCheck(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, controls, stops, drawn disabled, expected fragment or None);
            # the strays of each stop are given apart below
            ("sound window", [ADD, EXTRACT, FIELD, ROW, QUIT], [[(0, 1)], [(1,)], [(2,)]], {"Extract"}, None),
            ("disabled drawn, enabled told", [ADD], [[(0, 1)]], {"Add"}, 'reports enabled but is drawn disabled'),
            ("enabled drawn, disabled told", [EXTRACT], [], set(), 'reports disabled but is drawn enabled'),
            ("no name", [Control((5,), " ", "push button", True, ["Press"])], [[(5,)]], set(), "has no name"),
            ("no action", [Control((5,), "OK", "push button", True, [])], [[(5,)]], set(), "offers no action"),
            ("no stop", [FIELD], [[(0, 1)]], set(), '"Folder" is reached by no Tab stop'),
            ("group stop reaches its rows", [ROW], [[(2,)]], set(), None),
            ("a focused member reaches the others", [ADD, Control((0, 3), "Test", "push button", True, ["Press"], group=(0,))],
             [[(0, 1)]], set(), None),
            ("a stop on nothing", [FIELD], [[(1,)], []], set(), "Tab stop 2: the focus is on nothing"),
        ]
        for what, controls, stops, disabled, expected in cases:
            with self.subTest(what):
                found = problems(controls, stops, disabled)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in f for f in found), found)

    def test_strays(self):
        cases = [
            # (what, stops, strays of each stop, expected fragment or None)
            ("an unnamed panel beside the focused field", [[(1,)]], [["panel at (0,)"]],
             "Tab stop 1: an unnamed panel at (0,) reports the focus"),
            ("nothing beside the focused field", [[(1,)]], [[]], None),
        ]
        for what, stops, strays, expected in cases:
            with self.subTest(what):
                found = problems([FIELD], stops, set(), strays)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in f for f in found), found)


if __name__ == "__main__":
    unittest.main()
