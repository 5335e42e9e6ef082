"""What the Chromium tests of the pages ask of a page's layout: the window's
inside set to a size, every part in it, no two parts over each other, no
scroll bar, and the room the picture has beside the controls when the page
fits it to the window."""


def viewport(browser, width, height):
    """The window's inside, where the page is drawn."""
    browser.execute_cdp_cmd(
        "Emulation.setDeviceMetricsOverride",
        {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def selector(name):
    """An element by its id, or by a CSS selector (one that starts with a
    sign of its own: '#', '.' or '[')."""
    return name if name[0] in "#.[" else "#" + name


def in_window(test, browser, ids):
    """Each element's box, after checking that it lies in the window."""
    # One script for every box: a round trip an element is slow on a busy
    # machine.
    width, height, found = browser.execute_script(
        "return [innerWidth, innerHeight, arguments[0].map((css) => {"
        " const r = document.querySelector(css).getBoundingClientRect();"
        " return {x: r.x, y: r.y, width: Math.round(r.width), height: Math.round(r.height)};"
        "})];", [selector(name) for name in ids])
    boxes = {}
    for name, box in zip(ids, found):
        test.assertTrue(box["width"] > 0 and box["height"] > 0, name)
        test.assertTrue(box["x"] >= 0 and box["y"] >= 0 and box["x"] + box["width"] <= width
                        and box["y"] + box["height"] <= height, (name, box, width, height))
        boxes[name] = box
    return boxes


def layout(test, browser, ids):
    """Each element's box, after checking that it lies in the window, that
    no two overlap, and that the page has no scroll bar."""
    boxes = in_window(test, browser, ids)
    apart(test, boxes)
    test.assertEqual(scrolls(browser), [0, 0])
    return boxes


def apart(test, boxes):
    """That no two of the boxes overlap."""
    for a, A in boxes.items():
        for b, B in boxes.items():
            # Selenium rounds a box's size: within a pixel is apart.
            if a < b and not (A["x"] + A["width"] <= B["x"] + 1
                              or B["x"] + B["width"] <= A["x"] + 1
                              or A["y"] + A["height"] <= B["y"] + 1
                              or B["y"] + B["height"] <= A["y"] + 1):
                test.fail("%s %s overlaps %s %s" % (a, A, b, B))


def scrolls(browser):
    """How far the page scrolls, sideways and down."""
    return browser.execute_script(
        "const e = document.documentElement;"
        "return [e.scrollWidth - e.clientWidth, e.scrollHeight - e.clientHeight];")


def window_fit(browser, width, height):
    """The zoom a page without one opens at, for a picture of width x
    height: the most whole screen pixels a sample (a fraction below one)
    that show it whole in the room the window leaves, less the body's
    margins, the gap, the controls' column (--side) and what stands under
    the picture."""
    room_w, room_h = browser.execute_script(
        "const s = document.getElementById('stage').getBoundingClientRect(),"
        " p = document.getElementById('picture').getBoundingClientRect();"
        "return [innerWidth - 12 - 20 - 12 - 400, innerHeight - 24 - (p.height - s.height)];")
    fits = min(room_w / width, room_h / height)
    return int(fits) if fits >= 1 else fits


def offset(zoom, width, height, x, y):
    """Where pixel (x, y)'s middle is at `zoom`, from the canvas's centre, as
    Selenium 4 measures an offset."""
    if zoom != int(zoom):  # a fraction of a screen pixel a sample
        return (int((x + 0.5) * zoom - int(width * zoom) / 2),
                int((y + 0.5) * zoom - int(height * zoom) / 2))
    z = int(zoom)
    return (x * z + z // 2 - width * z // 2, y * z + z // 2 - height * z // 2)
