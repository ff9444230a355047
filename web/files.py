"""File writing shared by the web build's scripts."""
import os


def write_if_changed(path, data):
    """Writes bytes `data` to `path` (making its folder) unless it already holds them, so
    that the build does not redo the steps that depend on it."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
