# Checks one Python file for the editor without running it. Prints one line per
# finding, "E<TAB>line<TAB>message" for errors and "W<TAB>line<TAB>message" for
# warnings, and exits with 1 when there was an error.
#   check [--strict] [--compile TARGET] FILE
# --strict adds the compiler's warnings and imports that are never used;
# --compile writes the byte code of FILE to TARGET when it has no error.
import ast
import sys
import warnings


def report(kind, line, message):
    text = " ".join(str(message).split())
    print(f"{kind}\t{line or 1}\t{text}")


def unused_imports(tree):
    imported = {}
    for node in tree.body:
        if isinstance(node, ast.Import):
            for alias in node.names:
                imported.setdefault((alias.asname or alias.name).split(".")[0], node.lineno)
        elif isinstance(node, ast.ImportFrom) and node.module != "__future__":
            for alias in node.names:
                if alias.name != "*":
                    imported.setdefault(alias.asname or alias.name, node.lineno)
    used = {node.id for node in ast.walk(tree) if isinstance(node, ast.Name)}
    exported = set()
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(isinstance(t, ast.Name) and t.id == "__all__" for t in node.targets):
            if isinstance(node.value, (ast.List, ast.Tuple)):
                exported |= {e.value for e in node.value.elts if isinstance(e, ast.Constant)}
    for name, line in sorted(imported.items(), key=lambda item: item[1]):
        if name not in used and name not in exported:
            yield line, f"'{name}' is imported but never used"


def redefinitions(tree):
    seen = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            if node.name in seen:
                yield node.lineno, f"'{node.name}' redefines the definition from line {seen[node.name]}"
            seen[node.name] = node.lineno


def main(argv):
    strict = False
    target = None
    args = list(argv)
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--strict":
            strict = True
        elif option == "--compile" and args:
            target = args.pop(0)
    if len(args) != 1:
        report("E", 1, "usage: check [--strict] [--compile TARGET] FILE")
        return 2
    path = args[0]
    try:
        with open(path, "rb") as handle:
            source = handle.read()
    except OSError as error:
        report("E", 1, f"cannot read the file: {error.strerror}")
        return 1

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            tree = compile(source, path, "exec", ast.PyCF_ONLY_AST, dont_inherit=True)
            compile(tree, path, "exec", dont_inherit=True)
        except SyntaxError as error:
            report("E", error.lineno, f"{type(error).__name__}: {error.msg}")
            return 1
        except (ValueError, UnicodeDecodeError) as error:
            report("E", 1, f"{type(error).__name__}: {error}")
            return 1

    if strict:
        findings = [(w.lineno, f"{w.category.__name__}: {w.message}") for w in caught]
        findings += list(unused_imports(tree))
        findings += list(redefinitions(tree))
        for line, message in sorted(findings, key=lambda item: item[0] or 0):
            report("W", line, message)

    if target:
        import py_compile
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                py_compile.compile(path, cfile=target, doraise=True)
        except (py_compile.PyCompileError, OSError) as error:
            report("E", 1, f"cannot write {target}: {error}")
            return 1
    return 0


sys.exit(main(sys.argv[1:]))
