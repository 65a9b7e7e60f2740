"""Reads the names in data/names.txt and greets each of them."""

import sys
from pathlib import Path

from greet import greet_all


def read_names(path):
    try:
        return [line.strip() for line in Path(path).read_text(encoding="utf-8").splitlines() if line.strip()]
    except OSError:
        return ["world"]


class Greeter:
    def __init__(self, names):
        self.names = names

    def run(self):
        for line in greet_all(self.names):
            print(line)


if __name__ == "__main__":
    Greeter(read_names("data/names.txt")).run()
    print(f"Python {sys.version_info.major}.{sys.version_info.minor} says goodbye.")
