# What the tests driving the real program share to find its windows and
# controls through AT-SPI. Loading it does not load pyatspi, so a script can
# start the program first: loading AT-SPI changes what a child inherits.

TITLE = "Consulta Mensagens Meteorológica (API da SOLMARA)"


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


def frame(title):
    """The top-level window called `title` (applications, then their
    windows); None when there is none, or when the tree changes under the
    walk."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    try:
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            for j in range(app.childCount if app is not None else 0):
                w = app.getChildAtIndex(j)
                if w is not None and w.getRoleName() == "frame" and w.name == title:
                    return w
    except Exception:
        return None
    return None


def showing(a):
    import pyatspi
    try:
        return a is not None and a.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False
