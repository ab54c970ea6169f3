"""What the build's code generators share: --list prints the paths they
would write (CMake asks at configure time), a run rewrites only the files
whose text changed (so an edit rebuilds only what it touches) and then
writes its stamp. Standard library only."""

import os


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
