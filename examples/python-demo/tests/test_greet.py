"""Tests; run from the project folder with python3 -m unittest discover -s tests"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "src"))

from greet import greet_all, hello  # noqa: E402


class GreetTest(unittest.TestCase):
    def test_hello(self):
        self.assertEqual(hello("Ada"), "Hello, Ada!")

    def test_greet_all(self):
        self.assertEqual(len(greet_all(["a", "b"])), 2)


if __name__ == "__main__":
    unittest.main()
