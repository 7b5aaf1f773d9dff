"""The app's colours by role (resources/style/palette.json), for the picture sources."""
import json
import os

_PALETTE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "style", "palette.json")
with open(_PALETTE, encoding="utf-8") as f:
    _ROLES = json.load(f)


def role(name):
    """The role's colour as #rrggbb (an #aarrggbb role loses its alpha)."""
    c = _ROLES[name]
    return "#" + c[-6:]
