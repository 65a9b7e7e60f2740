"""Greetings for a list of names."""


def hello(name):
    return f"Hello, {name}!"


def greet_all(names):
    return [hello(name) for name in names]
