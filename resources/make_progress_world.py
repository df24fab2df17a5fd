#!/usr/bin/env python3
"""Writes progress_world.json, the description of the built-in progress world.

Run from this directory after changing it: python3 make_progress_world.py
The build packs the JSON with kwm-pack; the JSON is committed so the build
needs no Python.
"""
import json
import math

BLOCKS = 30


def transform(name, children, **fields):
    return dict({"class": "transform", "name": name, "children": children}, **fields)


def quad(name, material, w, h):
    return {
        "class": "mesh", "name": name,
        "positions": [[-w, -h, 0], [w, -h, 0], [w, h, 0], [-w, h, 0]],
        "uvs": [[0, 1, 0], [1, 1, 0], [1, 0, 0], [0, 0, 0]],
        "facetLists": [{"material": material, "faces": [[0, 1, 2], [0, 2, 3]]}],
    }


def ngon(name, material, sides, radius):
    # A fan of triangles round a centre; the spokes are hidden edges, so the
    # subdivided sign keeps the outline of the polygon, and its rim is creased.
    positions = [[0, 0, 0]] + [[radius * math.cos(2 * math.pi * k / sides),
                                radius * math.sin(2 * math.pi * k / sides), 0] for k in range(sides)]
    faces = [[0, 1 + k, 1 + (k + 1) % sides] for k in range(sides)]
    return {
        "class": "subdivisionSurface", "name": name, "positions": positions,
        "facetLists": [{"material": material, "faces": faces}],
        "displayLevel": 2, "builtLevel": 2,
        "creases": [[1 + k, 1 + (k + 1) % sides, 1.0] for k in range(sides)],
        "hiddenEdges": [[0, 1 + k] for k in range(sides)],
    }


def block_mesh(name, material):
    s = 0.5
    p = [[x, y, z] for z in (0, 1) for y in (-s, s) for x in (-s, s)]
    f = [[0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6], [0, 1, 4], [1, 5, 4],
         [2, 6, 3], [3, 6, 7], [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5]]
    return {"class": "mesh", "name": name, "positions": p,
            "facetLists": [{"material": material, "faces": f}]}


objects = [
    {"class": "material", "name": "BackgroundMaterial", "diffuse": "#203048", "ambient": "#203048",
     "selfIllumination": 1.0, "flags": 1},
    {"class": "material", "name": "Talvora Material", "diffuse": "#F0F0FF", "selfIllumination": 0.6},
    {"class": "material", "name": "Curve Material", "diffuse": "#3080E0", "specular": "#FFFFFF",
     "shininess": 0.4, "shininessStrength": 0.8},
    {"class": "material", "name": "Progress Bar Material ", "diffuse": "#40D060", "ambient": "#104020"},
    {"class": "material", "name": "Error Sign Material", "diffuse": "#E03020", "selfIllumination": 0.5,
     "flags": 1},
]



def plasma_images(objects):
    # The two plasma pictures, each the colour map of its material, seen
    # through the shapes from the screen (colour-map mode 3), so that the
    # curves and the growing bar show a pattern standing behind them. Small
    # (64 x 64), so that making them costs the loading screen nothing; lit
    # from within too, so that the pattern shows on the dark backdrop.
    straight = [{"x": 0, "y": 0}, {"x": 1, "y": 1}]
    objects += [
        {"class": "imagePlasma", "name": "curve plasma", "subdivHoriz": 6, "subdivVert": 6,
         "cellSubdivHoriz": 4, "cellSubdivVert": 4, "plasmaType": 3, "seed": 22, "distortion": 0.6,
         "color0": "#E0F0FF", "color1": "#103080", "color2": "#60C0FF", "color3": "#2050C0",
         "aWeight6": 0, "aWeight9": 1, "aWeight12": 0.8, "bWeight7": 0, "bWeight13": 1,
         "warp2Knots": straight, "warp3Knots": straight},
        {"class": "imagePlasma", "name": "Progress plasma", "subdivHoriz": 6, "subdivVert": 6,
         "cellSubdivHoriz": 2, "cellSubdivVert": 1, "plasmaType": 1, "seed": 8, "distortion": 0.3,
         "color0": "#C0FFC0", "color1": "#106020", "color2": "#80F080", "color3": "#30A040",
         "aWeight6": 0, "aWeight9": 1, "aWeight14": 0.5, "bWeight7": 0, "bWeight12": 1,
         "warp2Knots": straight, "warp3Knots": straight},
    ]
    for o in objects:
        if o.get("name") == "Curve Material":
            o.update({"colorMap": "curve plasma", "colorMapMode": 3, "selfIllumination": 0.6})
        if o.get("name") == "Progress Bar Material ":
            o.update({"colorMap": "Progress plasma", "colorMapMode": 3, "selfIllumination": 0.6})


plasma_images(objects)

# Backdrop: a sphere round the viewer, seen from inside (double-sided).
objects.append({"class": "sphere", "name": "Background", "material": "BackgroundMaterial",
                "tessellation1": 12, "tessellation2": 8})
objects.append(transform("BackgroundScale", ["Background"], scale=[60, 60, 60]))

objects += [
    {"class": "camera", "name": "Camera", "zoom": 1.2, "front": 0.1, "backOffset": 200},
    transform("CameraTransform", ["Camera"], position=[0, 0, 12]),
    {"class": "light", "name": "OmniLight1", "brightness": 1.0, "color": "#FFF4E0"},
    transform("OmniLight1Transform", ["OmniLight1"], position=[-10, 8, 10]),
    {"class": "light", "name": "OmniLight2", "brightness": 0.6, "color": "#C0D0FF"},
    transform("OmniLight2Transform", ["OmniLight2"], position=[10, -6, 8]),
    {"class": "ambientLight", "name": "Ambient Light", "color": "#404040"},
    {"class": "userDefinedNode", "name": "HeaderInfoProperty", "properties": [
        {"name": "Author", "value": "kwm22"},
        {"name": "Version Number", "value": "1"},
        {"name": "Creation Date", "value": "2024-01-01"},
        {"name": "Last Modified Date", "value": "2024-01-01"}]},
]

# The name over the bar: the text map, which a label shows at its own size
# in pixels (a text image is no material's map). The plate it would lie on
# is kept, hidden: it grows and shrinks with the view while the label does
# not, so at small sizes the name would overhang it.
quad_text = quad("Text_1", "Talvora Material", 3.0, 0.6)
quad_text["visibility"] = 0.0
objects.append(quad_text)
objects.append({"class": "imageText", "name": "KwM Text Map", "text": "TALVORA", "fontName": "Arial",
                "fontSize": 22, "style": 1, "antiAlias": 4, "color": "#F0F0FF"})
objects.append({"class": "label", "name": "TextLabel", "image": "KwM Text Map", "alignment": 4})
objects.append({"class": "billboardTransform", "name": "TextTransform", "children": ["Text_1", "TextLabel"],
                "position": [0, 2.2, 0]})

# The idle curve: a creased subdivision ring and an instance of it.
objects.append(ngon("Curve_2", "Curve Material", 8, 1.2))
objects.append({"class": "meshInstance", "name": "Curve_1", "mesh": "Curve_2", "materials": ["Curve Material"]})
objects.append(transform("Curve_2Transform", ["Curve_2"], position=[-6, 2.2, 0]))
objects.append(transform("Curve_1Transform", ["Curve_1"], position=[6, 2.2, 0]))
objects.append(transform("CurveDummyTransform", ["Curve_2Transform", "Curve_1Transform"]))

# The bar: 30 blocks; Block_16 holds the mesh, the others show it.
width = 0.3
block_transforms = []
for k in range(1, BLOCKS + 1):
    name = "Block_%d" % k
    if k == 16:
        objects.append(block_mesh(name, "Progress Bar Material "))
    else:
        objects.append({"class": "meshInstance", "name": name, "mesh": "Block_16",
                        "materials": ["Progress Bar Material "]})
    objects.append(transform(name + "Transform", [name],
                             position=[(k - (BLOCKS + 1) / 2) * width, 0, 0],
                             scale=[0.001, 0.001, 0.001]))
    block_transforms.append(name + "Transform")
objects.append(transform("ProgressBarTransform", block_transforms, visibility=0.0,
                         scale=[1, 1.2, 0.3]))

# The error sign, hidden until "Error" runs.
objects.append(quad("Rectangle", "Error Sign Material", 0.25, 1.0))
objects.append(ngon("ErrorNGon", "Error Sign Material", 8, 1.6))
objects.append(transform("ErrorTransform", ["Rectangle", "ErrorNGon"], visibility=0.0, position=[0, -1.5, 1]))

objects.append(transform("RootPosition", [
    "CameraTransform", "OmniLight1Transform", "OmniLight2Transform", "Ambient Light", "HeaderInfoProperty",
    "TextTransform", "CurveDummyTransform", "ProgressBarTransform", "ErrorTransform"]))

# Animations. Each block grows in its thirtieth of the bar's timeline.
progress_channels = []
for k in range(1, BLOCKS + 1):
    progress_channels.append({
        "class": "scaleChannel", "targets": ["Block_%dTransform" % k],
        "times": [(k - 1) / BLOCKS, k / BLOCKS],
        "values": [[0.001, 0.001, 0.001], [width * 0.9, 1, 1]]})
objects.append({"class": "animation", "name": "Progress", "animStartTime": 0, "animEndTime": 1,
                "channels": progress_channels})
objects.append({"class": "animation", "name": "AutoAnimation", "autoStart": True, "loops": 0,
                "animStartTime": 0, "animEndTime": 4, "channels": [
                    {"class": "orientationChannel", "targets": ["CurveDummyTransform"],
                     "times": [0, 2, 4], "values": [[0, 1, 0, 0], [0, 1, 0, 180], [0, 1, 0, 360]]},
                    {"class": "diffuseHsvChannel", "targets": ["Curve Material"],
                     "times": [0, 2, 4], "values": ["#3080E0", "#E08030", "#3080E0"]}]})
objects.append({"class": "animation", "name": "Error", "animStartTime": 0, "animEndTime": 1, "channels": [
    {"class": "visibilityChannel", "targets": ["ErrorTransform"], "times": [0, 0.5], "values": [0, 1]},
    {"class": "orientationChannel", "targets": ["ErrorTransform"], "times": [0, 1],
     "values": [[0, 0, 1, -90], [0, 0, 1, 0]]}]})

description = {
    "world": {"scene": "RootPosition", "background": "BackgroundScale", "camera": "Camera",
              "maxFrameRate": 8, "rendererFeatures": 1},
    "objects": objects,
}
with open("progress_world.json", "w") as out:
    json.dump(description, out, indent=1)
    out.write("\n")
