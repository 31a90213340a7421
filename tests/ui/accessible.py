# The AT-SPI tree walk that the tests driving the real program share. It
# needs no pyatspi import of its own, so a script can start the program
# before loading AT-SPI.


def find(root, pred, depth=0):
    """The first accessible under `root` (itself included) that `pred` takes,
    depth first, at most 40 levels down; None when there is none, or when the
    tree changes under the walk."""
    if root is None or depth > 40:
        return None
    try:
        if pred(root):
            return root
        for i in range(root.childCount):
            hit = find(root.getChildAtIndex(i), pred, depth + 1)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def named(root, role, name):
    return find(root, lambda a: a.getRoleName() == role and a.name == name)
