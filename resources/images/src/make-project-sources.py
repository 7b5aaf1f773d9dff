#!/usr/bin/env python3
"""Writes the SVG sources of the Projects list, project detail and new-record panel pictures.

Run it, then scripts/render-images, to refresh the PNGs in resources/images.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# The drawing helpers and colours of the History pictures.
_spec = importlib.util.spec_from_file_location("browse_sources", os.path.join(HERE, "make-browse-sources.py"))
_browse = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_browse)
svg, grad, FONT, ACCENT, role = _browse.svg, _browse.grad, _browse.FONT, _browse.ACCENT, _browse.role


def row(name, top, bottom, edge, extra=""):
    svg(name, 320, 77,
        f'<rect x="4.5" y="4.5" width="311" height="68" rx="9" fill="url(#c)" stroke="{edge}" stroke-width="1"/>'
        + extra, grad("c", top, bottom))


# Under the row's delete button (275, 22, 42 x 35), inside the card's edge.
TRASH = ('<g transform="translate(6,0)"><rect x="266" y="22" width="40" height="35" rx="7" fill="#e5484d"/>'
         '<rect x="277" y="32" width="18" height="18" rx="2" fill="none" stroke="#fff" stroke-width="2"/>'
         '<line x1="274" y1="29" x2="298" y2="29" stroke="#fff" stroke-width="2" stroke-linecap="round"/>'
         '<line x1="283" y1="26" x2="289" y2="26" stroke="#fff" stroke-width="2" stroke-linecap="round"/>'
         '<line x1="283" y1="36" x2="283" y2="46" stroke="#fff" stroke-width="1.5"/>'
         '<line x1="289" y1="36" x2="289" y2="46" stroke="#fff" stroke-width="1.5"/></g>')
CHEVRON = (f'<polyline points="296,31 304,38.5 296,46" fill="none" stroke="{role("muted")}" stroke-width="2.5" '
           'stroke-linecap="round" stroke-linejoin="round"/>')

row("Engineer_Bg2", *_browse.CARD, CHEVRON)
row("Engineer_Bg1", *_browse.CARD_PRESSED, CHEVRON)
row("Engineer_Bg3", *_browse.CARD, TRASH)


def placeholder(name, w, h, tint):
    cx, cy = w / 2, h / 2
    s = min(w, h) / 43.0
    svg(name, w, h,
        f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{6 * s:.1f}" fill="{tint}" stroke="{role("edge")}"/>'
        f'<polygon points="{cx - 14 * s:.1f},{cy + 11 * s:.1f} {cx - 4 * s:.1f},{cy - 2 * s:.1f} '
        f'{cx + 3 * s:.1f},{cy + 6 * s:.1f} {cx + 8 * s:.1f},{cy + 1 * s:.1f} {cx + 15 * s:.1f},{cy + 11 * s:.1f}" '
        f'fill="{role("muted")}"/>'
        f'<circle cx="{cx + 9 * s:.1f}" cy="{cy - 8 * s:.1f}" r="{3.5 * s:.1f}" fill="{role("muted")}"/>')


placeholder("Engineer_Bg1_none", 60, 43, role("field"))
placeholder("Engineer_Bg2_none", 100, 75, role("field"))
placeholder("Engineer_Bg3_none", 60, 43, role("field"))

svg("Engineer_Add_Button_Img", 80, 80,
    '<rect x="1" y="1" width="78" height="78" rx="10" fill="#1c2430" stroke="#4a5868" stroke-width="2" '
    'stroke-dasharray="6 4"/>'
    '<rect x="22" y="28" width="36" height="26" rx="4" fill="none" stroke="#a5b4c4" stroke-width="2.5"/>'
    '<rect x="33" y="23" width="14" height="6" rx="2" fill="#a5b4c4"/>'
    '<circle cx="40" cy="41" r="7" fill="none" stroke="#a5b4c4" stroke-width="2.5"/>'
    f'<circle cx="58" cy="56" r="9" fill="{ACCENT}"/>'
    '<line x1="58" y1="51" x2="58" y2="61" stroke="#141a22" stroke-width="2.5" stroke-linecap="round"/>'
    '<line x1="53" y1="56" x2="63" y2="56" stroke="#141a22" stroke-width="2.5" stroke-linecap="round"/>')


def add_button(name, label):
    svg(name, 280, 40,
        f'<rect x="0.5" y="0.5" width="279" height="39" rx="9" fill="url(#a)"/>'
        '<circle cx="26" cy="20" r="10" fill="none" stroke="#141a22" stroke-width="2.5"/>'
        '<circle cx="26" cy="20" r="4" fill="#e5484d"/>'
        f'<text x="150" y="26" font-family="{FONT}" font-size="16" font-weight="bold" fill="#141a22" '
        f'text-anchor="middle">{label}</text>', grad("a", "#6ee0da", "#38b8b2"))


add_button("Project_Add_Button", "New record")
add_button("Project_Add_Button_zh", "新建记录")
