#!/usr/bin/env python3
"""Writes the SVG sources of the History list, compare screen and viewer pictures.

Run it, then scripts/render-images, to refresh the PNGs in resources/images.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from palette_roles import role  # noqa: E402

FONT = "DejaVu Sans"
ACCENT = role("accent")
# The cards of the lists: a raised row on the dark page, a pressed one, a chosen one.
CARD = (role("raised"), role("row"), role("line"))
CARD_PRESSED = (role("pressed"), role("bar"), role("frame"))
CARD_CHOSEN = (role("chosen"), role("row"), ACCENT)
PALETTE = ["38 190 255", "39 254 133", "254 207 37", "254 130 38", "253 69 40",
           "31 248 250", "31 167 251", "30 115 252", "126 0 254", "175 0 254"]


def svg(name, w, h, body, defs=""):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)


def grad(id_, top, bottom):
    return (f'<linearGradient id="{id_}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')


def card(top, bottom, edge):
    return (grad("c", top, bottom),
            f'<rect x="4.5" y="4.5" width="311" height="68" rx="9" fill="url(#c)" stroke="{edge}" stroke-width="1"/>'
            f'<rect x="14" y="10" width="34" height="56" rx="6" fill="{role("field")}" stroke="{role("edge")}" stroke-width="1"/>')


def row(name, top, bottom, edge, extra="", shift=0):
    defs, body = card(top, bottom, edge)
    if shift:
        body = body.replace('x="14"', f'x="{14 + shift}"')
    svg(name, 320, 77, body + extra, defs)


row("History_Record_Bg1", *CARD)
row("History_Record_Bg11", *CARD_PRESSED)
row("History_Record_Bg2", *CARD,
    '<rect x="272" y="17" width="40" height="42" rx="7" fill="#e5484d"/>'
    '<rect x="283" y="31" width="18" height="20" rx="2" fill="none" stroke="#fff" stroke-width="2"/>'
    '<line x1="280" y1="28" x2="304" y2="28" stroke="#fff" stroke-width="2" stroke-linecap="round"/>'
    '<line x1="289" y1="25" x2="295" y2="25" stroke="#fff" stroke-width="2" stroke-linecap="round"/>'
    '<line x1="289" y1="35" x2="289" y2="47" stroke="#fff" stroke-width="1.5"/>'
    '<line x1="295" y1="35" x2="295" y2="47" stroke="#fff" stroke-width="1.5"/>')
row("History_Record_Bg3", *CARD,
    f'<circle cx="17" cy="38.5" r="7" fill="{role("field")}" stroke="{role("muted")}" stroke-width="1.5"/>', shift=17)
row("History_Record_Bg4", *CARD_CHOSEN,
    f'<circle cx="17" cy="38.5" r="7.5" fill="{ACCENT}"/>'
    f'<polyline points="13.5,38.5 16.3,41.5 21,35.5" fill="none" stroke="{role("onAccent")}" stroke-width="2" '
    'stroke-linecap="round" stroke-linejoin="round"/>', shift=17)

svg("History_Contrast_Bg", 287, 25,
    f'<rect x="0.5" y="0.5" width="286" height="24" rx="6" fill="{role("raised")}" stroke="{role("edge")}"/>'
    '<path d="M 200 0.5 L 280.5 0.5 A 6 6 0 0 1 286.5 6.5 L 286.5 18.5 A 6 6 0 0 1 280.5 24.5 L 200 24.5 Z" '
    f'fill="{role("field")}"/>')


# The settings screen's section bars, one per language: a bar with a mark and the section's name.
def section_bar(name, mark, text, family):
    svg(name, 320, 30,
        '<rect x="0" y="0" width="320" height="30" fill="url(#g)"/>'
        f'<rect x="10" y="7" width="5" height="16" rx="2" fill="{mark}"/>'
        f'<text x="22" y="20.5" font-family="{family}" font-size="14" font-weight="bold" fill="{role("text")}">{text}</text>'
        f'<line x1="0" y1="29.5" x2="320" y2="29.5" stroke="{role("line")}" stroke-width="1"/>',
        grad("g", role("bar"), role("row")))


for suffix, recording, alarm, family in (("", "Recording", "Alarm", "sans-serif"), ("_zh", "记录", "报警", "sans-serif")):
    section_bar("Setting_Normal_Title" + suffix, role("link"), recording, family)
    section_bar("Setting_Warn_Title" + suffix, role("danger"), alarm, family)

for i, c in enumerate(PALETTE):
    r, g, b = (int(v) for v in c.split())
    svg(f"History_Contrast_Color{i + 1}", 30, 30,
        f'<circle cx="15" cy="15" r="13" fill="rgb({r},{g},{b})" stroke="#ffffff" stroke-width="2.5"/>')


def button(name, inner, down=False, w=40, h=32):
    top, bottom = ("#1e2833", "#141a22") if down else ("#34414f", "#222c38")
    svg(name, w, h, f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="7" fill="url(#b)" '
                    f'stroke="#4a5868"/>' + inner, grad("b", top, bottom))


STROKE = f'fill="none" stroke="{ACCENT}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
curve = f'<polyline points="7,22 14,12 20,18 27,9 33,15" {STROKE}/>'
dots = "".join(f'<circle cx="{x}" cy="{y}" r="2.6" fill="#ffffff"/>' for x, y in
               [(7, 22), (14, 12), (20, 18), (27, 9), (33, 15)])
for down in (False, True):
    sfx = "_Down" if down else ""
    button("Button_Cure_Icon1" + sfx, curve, down)
    button("Button_Cure_Icon2" + sfx, curve + dots, down)

lens = f'<circle cx="17" cy="14" r="7" {STROKE}/><line x1="22" y1="19" x2="29" y2="26" {STROKE}/>'
button("Button_Zoom_In", lens + f'<line x1="13.5" y1="14" x2="20.5" y2="14" {STROKE}/>'
                                f'<line x1="17" y1="10.5" x2="17" y2="17.5" {STROKE}/>')
button("Button_Zoom_Out", lens + f'<line x1="13.5" y1="14" x2="20.5" y2="14" {STROKE}/>')
button("Button_Zoom_Restore",
       f'<text x="20" y="21" font-family="{FONT}" font-size="12" font-weight="bold" fill="{ACCENT}" '
       f'text-anchor="middle">1:1</text>')
button("Button_Curve", f'<polyline points="8,22 16,11 24,18 32,8 38,13" {STROKE}/>', w=46)
button("Button_Digital",
       "".join(f'<line x1="10" y1="{y}" x2="36" y2="{y}" {STROKE}/>' for y in (10, 16, 22)), w=46)


# The Tools tab's preset tiles: a raised tile, the chosen one framed in the success colour,
# and the dashed Add tile (one per language: its word is part of the picture).
def tile(name, top, bottom, edge, extra="", width=1.5, dash=""):
    svg(name, 75, 89,
        f'<rect x="1.5" y="1.5" width="72" height="86" rx="10" fill="url(#g)" stroke="{edge}" '
        f'stroke-width="{width}"{dash}/>' + extra, grad("g", top, bottom))


tile("Tool_Button_Bg1", *CARD[:2], role("edge"))
tile("Tool_Button_Bg2", role("chosen"), role("row"), role("success"),
     f'<circle cx="62" cy="13" r="8" fill="{role("success")}"/>'
     f'<polyline points="58,13 61,16.5 66.5,9.5" fill="none" stroke="{role("page")}" stroke-width="2.2"/>', width=3)
for suffix, word in (("", "Add"), ("_zh", "添加")):
    tile("Tool_Add_Button" + suffix, role("row"), role("row"), role("muted"),
         f'<circle cx="37.5" cy="38" r="17" fill="{role("link")}"/>'
         f'<rect x="35.5" y="28" width="4" height="20" fill="{role("page")}"/>'
         f'<rect x="27.5" y="36" width="20" height="4" fill="{role("page")}"/>'
         f'<text x="37.5" y="76" font-family="sans-serif" font-size="14" font-weight="bold" fill="{role("text")}" '
         f'text-anchor="middle">{word}</text>', dash=' stroke-dasharray="5,3"')
