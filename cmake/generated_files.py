"""What the build's code generators share: a definition mistake names the
file, the entry and the reason; --list prints the paths they would write
(CMake asks at configure time), a run rewrites only the files whose text
changed (so an edit rebuilds only what it touches) and then writes its
stamp. Standard library only."""

import os


class DefinitionError(Exception):
    pass


def fail(where, message):
    raise DefinitionError(f"{where}: {message}")


def check_keys(where, obj, required, optional=()):
    if not isinstance(obj, dict):
        fail(where, "expected an object")
    for key in required:
        if key not in obj:
            fail(where, f'missing "{key}"')
    unknown = set(obj) - set(required) - set(optional)
    if unknown:
        fail(where, f"unknown keys {sorted(unknown)}")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def emit(outputs, target_dir, list_only, stamp):
    """outputs: file name -> text, written below target_dir."""
    if list_only:
        for name in sorted(outputs):
            print(os.path.join(target_dir, name).replace(os.sep, "/"))
        return
    for name, text in outputs.items():
        write_if_changed(os.path.join(target_dir, name), text)
    if stamp:
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(outputs)) + "\n")
