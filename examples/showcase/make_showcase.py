#!/usr/bin/env python3
"""Writes showcase.json and tree.json, the descriptions of the showcase world
and of the small world its clipart loads.

Run from this directory after changing it: python3 make_showcase.py
The build packs the JSON with kwm-pack; the JSON is committed so the build
needs no Python. The pictures the world names come from make_textures.cpp.

The world is laid out with +y up and the camera on +z looking at the origin.
"""
import json


def transform(name, children, **fields):
    return dict({"class": "transform", "name": name, "children": children}, **fields)


def grid(name, material, size, cells, repeats):
    # A floor of cells x cells quads in the xz plane facing +y. The spot and
    # point lights are worked out per vertex, so the floor needs vertices
    # close enough together for their pools of light to show.
    positions, uvs, faces = [], [], []
    for j in range(cells + 1):
        for i in range(cells + 1):
            positions.append([round(-size + 2 * size * i / cells, 4), 0, round(-size + 2 * size * j / cells, 4)])
            uvs.append([round(repeats * i / cells, 4), round(repeats * j / cells, 4), 0])
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            b, c, d = a + 1, a + cells + 1, a + cells + 2
            faces += [[a, c, b], [b, c, d]]
    return {"class": "mesh", "name": name, "positions": positions,
            "normals": [[0, 1, 0]], "uvs": uvs,
            "facetLists": [{"material": material, "faces": faces,
                            "normalIndices": [[0, 0, 0]] * len(faces)}]}


def quad(name, material, w, h):
    return {
        "class": "mesh", "name": name,
        "positions": [[-w, -h, 0], [w, -h, 0], [w, h, 0], [-w, h, 0]],
        "uvs": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
        "facetLists": [{"material": material, "faces": [[0, 1, 2], [0, 2, 3]]}],
    }


def creased_cube(name, material):
    # A cube cage subdivided by Loop's rules: the smooth edges melt into a
    # pebble, while the creased ring round the top face stays a sharp rim and
    # the creased vertical edge a ridge down one side.
    s = 1.0
    p = [[x, y, z] for y in (-s, s) for z in (-s, s) for x in (-s, s)]
    # 0..3 bottom (y = -1), 4..7 top (y = +1); within each: (x, z) = (-,-) (+,-) (-,+) (+,+)
    f = [[0, 1, 3], [0, 3, 2],          # bottom, facing -y
         [4, 6, 7], [4, 7, 5],          # top, facing +y
         [2, 3, 7], [2, 7, 6],          # front, facing +z
         [0, 4, 5], [0, 5, 1],          # back, facing -z
         [0, 2, 6], [0, 6, 4],          # left, facing -x
         [1, 5, 7], [1, 7, 3]]          # right, facing +x
    top_ring = [[4, 5], [5, 7], [7, 6], [6, 4]]
    return {"class": "subdivisionSurface", "name": name, "positions": p,
            "facetLists": [{"material": material, "faces": f}],
            "displayLevel": 3, "builtLevel": 3,
            "creases": [e + [1.0] for e in top_ring] + [[3, 7, 1.0]]}


objects = []

# --- Pictures: PNG and JPEG files beside the world, fetched by URL. ---
for image, url in [("Tiles", "tiles.png"), ("Sky", "sky.png"), ("Stripes", "stripes.png"),
                   ("Sign", "sign.png"), ("Tag", "tag.png"), ("Marble", "marble.jpg"), ("Wood", "wood.jpg")]:
    objects.append({"class": "imageUrl", "name": image, "url": url, "important": True})

# --- Materials. ---
objects += [
    {"class": "material", "name": "FloorMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "colorMap": "Tiles", "flags": 2},
    {"class": "material", "name": "SkyMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "colorMap": "Sky", "colorMapMode": 3, "selfIllumination": 1.0},
    {"class": "material", "name": "PebbleMaterial", "diffuse": "#D02030", "ambient": "#D02030",
     "specular": "#FFFFFF", "shininess": 0.5, "shininessStrength": 1.0},
    {"class": "material", "name": "MarbleMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "specular": "#FFFFFF", "shininess": 0.6, "shininessStrength": 0.7, "colorMap": "Marble", "flags": 2},
    {"class": "material", "name": "WoodMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "colorMap": "Wood", "flags": 2},
    {"class": "material", "name": "StripeMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "colorMap": "Stripes", "scaleX": 4, "flags": 2},
    {"class": "material", "name": "SignMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
     "colorMap": "Sign", "selfIllumination": 0.5, "flags": 3},
    {"class": "material", "name": "NearMaterial", "diffuse": "#30C060", "ambient": "#30C060",
     "specular": "#FFFFFF", "shininess": 0.4, "shininessStrength": 0.6},
    {"class": "material", "name": "FarMaterial", "diffuse": "#8040C0", "ambient": "#8040C0"},
    {"class": "material", "name": "LampMaterial", "diffuse": "#80D0FF", "selfIllumination": 1.0},
]

# --- The backdrop: a screen-mapped sky behind everything. ---
objects.append({"class": "box", "name": "SkyBox", "material": "SkyMaterial"})
objects.append(transform("Background", ["SkyBox"]))

# --- Camera on a slow swing round the scene. ---
objects += [
    {"class": "camera", "name": "Camera", "zoom": 0.75, "front": 0.2, "backOffset": 80,
     "envNear": 7, "envFarOffset": 24},
    transform("CameraPosition", ["Camera"], position=[0, 3, 12], orientationAxis=[1, 0, 0],
              orientationAngle=-8),
    transform("CameraSwing", ["CameraPosition"]),
]

# --- Lights: one of each kind. ---
objects += [
    {"class": "light", "name": "Sun", "flags": 1, "color": "#FFF2DC", "brightness": 0.7},
    transform("SunDirection", ["Sun"], orientationAxis=[-1, 0.6, 0], orientationAngle=55),
    {"class": "ambientLight", "name": "Ambient", "color": "#40444C"},
    # The spot stands high in front and throws a warm pool round the crate.
    {"class": "light", "name": "Spot", "color": "#FFB050", "brightness": 1.6, "beamWidth": 50,
     "innerBeamWidth": 30, "decay": 0},
    transform("SpotPosition", ["Spot"], position=[3.5, 7, 3], orientationAxis=[1, 0, 0],
              orientationAngle=-72),
    # A blue lamp circles the pebble, with a small glowing ball to show where it is.
    {"class": "light", "name": "Lamp", "color": "#60B0FF", "brightness": 2.5, "decay": 2, "decayStart": 1.8,
     "nodeNames": ["LampBall"]},
    {"class": "sphere", "name": "LampBall", "material": "LampMaterial", "tessellation1": 10,
     "tessellation2": 6},
    transform("LampBallSize", ["LampBall"], scale=[0.15, 0.15, 0.15]),
    transform("LampPosition", ["Lamp", "LampBallSize"], position=[2.4, 2.0, 0]),
    transform("LampOrbit", ["LampPosition"]),
    {"class": "fog", "name": "Haze", "color": "#DCDAD2", "nearLevel": 0.0, "farLevel": 0.9,
     "fogsBackground": False},
]

# --- The things on show. ---
objects += [
    grid("Floor", "FloorMaterial", 14, 28, 7),
    # The creased subdivision pebble in the middle, spinning.
    creased_cube("Pebble", "PebbleMaterial"),
    transform("PebbleSpin", ["Pebble"], position=[0, 1.4, 0], scale=[1.1, 1.1, 1.1]),
    # A marble ball (JPEG) on the left, bobbing.
    {"class": "sphere", "name": "MarbleBall", "material": "MarbleMaterial", "tessellation1": 28,
     "tessellation2": 20},
    transform("MarbleTurn", ["MarbleBall"], orientationAxis=[1, 0, 0], orientationAngle=-90),
    transform("MarbleBob", ["MarbleTurn"], position=[-3.6, 1.1, 0.8]),
    # A wooden crate (JPEG) on the right, in the spot's light.
    {"class": "box", "name": "Crate", "material": "WoodMaterial"},
    transform("CratePosition", ["Crate"], position=[3.6, 0, 0.8], orientationAxis=[0.577, 0.577, 0.577],
              orientationAngle=-120, scale=[1.5, 1.5, 1.5]),
    # A low wall of scrolling hazard stripes at the back (a box stands on
    # its base at z = 0, so it is turned to stand on the floor).
    {"class": "box", "name": "Bench", "material": "StripeMaterial"},
    transform("BenchPosition", ["Bench"], position=[0, 0, -4.2], orientationAxis=[1, 0, 0],
              orientationAngle=-90, scale=[9, 0.5, 0.9]),
    # Level of detail, chosen by the size the node has on the screen in
    # pixels: a smooth ball while it is large, a plain block once it is small;
    # an animation carries it back and forth so that it changes over.
    {"class": "sphere", "name": "NearShape", "material": "NearMaterial", "tessellation1": 24,
     "tessellation2": 16},
    {"class": "box", "name": "FarShape", "material": "FarMaterial"},
    transform("FarShapeCentre", ["FarShape"], position=[0, -0.5, 0]),
    {"class": "lodTransform", "name": "Beacon", "children": ["NearShape", "FarShapeCentre"],
     "position": [5.6, 0.8, 3.6], "scale": [0.8, 0.8, 0.8],
     "levels": [{"min": 100, "max": 1e30}, {"min": 0, "max": 100}]},
    # The sign turns to face the camera wherever it swings.
    quad("SignPlate", "SignMaterial", 1.1, 1.1),
    {"class": "billboardTransform", "name": "SignBoard", "children": ["SignPlate"], "position": [0, 4.4, -2],
     "target": "Camera", "billboardType": 1, "axis": 1},
    # A label naming the pebble: its tag hangs above and to the right of it,
    # at its own size on the screen, with a line down to the pebble's rim.
    {"class": "label", "name": "PebbleLabel", "image": "Tag", "alignment": 7, "offset3D": [2.4, 1.25, 0.3],
     "lineWidth": 2, "lineColor": "#FFF0C040", "targetOffset3D": [0.55, 0.9, 0.4], "lineMode": 1,
     "attachMode": 2},
    transform("PebbleLabelPosition", ["PebbleLabel"], position=[0, 1.4, 0]),
    # Clipart: two trees, each loaded from tree.kwm into the world.
    {"class": "clipart", "name": "TreeLeft", "url": "tree.kwm"},
    transform("TreeLeftPosition", ["TreeLeft"], position=[-7.5, 0, -6]),
    {"class": "clipart", "name": "TreeRight", "url": "tree.kwm"},
    transform("TreeRightPosition", ["TreeRight"], position=[7, 0, -5], scale=[1.3, 1.3, 1.3]),
    # Properties a page script can read; nothing to see.
    {"class": "userDefinedNode", "name": "About", "properties": [
        {"name": "Title", "value": "kwm22 showcase"},
        {"name": "Author", "value": "kwm22"},
        {"name": "Made with", "value": "kwm-pack examples/showcase/showcase.json"}]},
]

def text_sign():
    # A text image, rendered by the module from the font named, shown by a
    # label that hangs in the sky over the left tree: two centred lines, bold,
    # dark ink on a clear ground, supersampled four times per axis.
    return [
        {"class": "imageText", "name": "Greeting", "text": "Welcome to kwm22\ntext drawn in the world",
         "fontName": "Arial", "fontSize": 22, "style": 1, "textAlignment": 4, "antiAlias": 4,
         "color": "#14284A", "foregroundOpacity": 1.0, "backgroundOpacity": 0.0},
        {"class": "label", "name": "GreetingSign", "image": "Greeting", "alignment": 4,
         "offset3D": [-5.2, 5.6, -4]},
    ]


objects += text_sign()

objects.append(transform("Root", [
    "CameraSwing", "Haze", "SunDirection", "Ambient", "SpotPosition", "LampOrbit", "About",
    "Floor", "PebbleSpin", "PebbleLabelPosition", "MarbleBob", "CratePosition", "BenchPosition", "Beacon", "SignBoard",
    "TreeLeftPosition", "TreeRightPosition", "GreetingSign"]))

def shadow_and_screen(objects, root):
    # A soft shadow under the things on show: a shadow plane a hair above the
    # floor (turned so that its +z faces up) whose material shows a shadow
    # map; the spot casts it, and it follows what moves (auto update).
    objects += [
        {"class": "imageShadowMap", "name": "FloorShadow", "width": 128, "height": 128, "blur": 3,
         "autoUpdate": True},
        {"class": "material", "name": "FloorShadowMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
         "colorMap": "FloorShadow", "flags": 2},
        {"class": "shadowPlane", "name": "FloorShadowPlane", "material": "FloorShadowMaterial"},
        transform("FloorShadowPlacement", ["FloorShadowPlane"], position=[0, 0.02, 0],
                  orientationAxis=[1, 0, 0], orientationAngle=-90, scale=[13, 13, 1]),
    ]
    for o in objects:
        if o.get("name") == "Spot":
            o["flags"] = 2
    # A screen on a post at the back left that shows the pebble from above
    # through its own camera: a capture, which a page script sizes, points at
    # ScreenCamera and updates (it shows its dark glass until then).
    objects += [
        {"class": "imageCapture", "name": "Screen"},
        {"class": "material", "name": "ScreenMaterial", "diffuse": "#202428", "ambient": "#202428",
         "colorMap": "Screen", "selfIllumination": 1.0, "flags": 2},
        quad("ScreenGlass", "ScreenMaterial", 1.2, 0.9),
        {"class": "box", "name": "ScreenPost", "material": "FarMaterial"},
        transform("ScreenPostShape", ["ScreenPost"], position=[0, -2.6, -0.05], orientationAxis=[1, 0, 0],
                  orientationAngle=-90, scale=[0.15, 0.1, 2.6]),
        transform("ScreenStand", ["ScreenGlass", "ScreenPostShape"], position=[-5.2, 2.6, -2.6],
                  orientationAxis=[0, 1, 0], orientationAngle=25),
        {"class": "camera", "name": "ScreenCamera", "zoom": 0.6, "front": 0.2, "backOffset": 40},
        transform("ScreenCameraPosition", ["ScreenCamera"], position=[0, 6.5, 4.5], orientationAxis=[1, 0, 0],
                  orientationAngle=-52),
    ]
    root["children"] += ["FloorShadowPlacement", "ScreenStand", "ScreenCameraPosition"]




def video_screen(objects, root):
    # A screen standing on the floor at the front left playing screen.mpg
    # (colour bars and a tone, made at build time by make_video with FFmpeg's
    # encoders) for ever on every face of a thin box: a video image.
    objects += [
        {"class": "videoUrl", "name": "Video", "url": "screen.mpg", "important": True,
         "state": 3, "loops": 0},
        {"class": "material", "name": "VideoMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
         "colorMap": "Video", "selfIllumination": 0.6, "flags": 2},
        {"class": "box", "name": "VideoBox", "material": "VideoMaterial"},
        # Stood up like the bench (a box stands on its base at z = 0), then
        # turned towards the camera.
        transform("VideoStand", ["VideoBox"], orientationAxis=[1, 0, 0], orientationAngle=-90,
                  scale=[2.2, 0.12, 1.25]),
        transform("VideoPosition", ["VideoStand"], position=[-4.6, 0, 4.2], orientationAxis=[0, 1, 0],
                  orientationAngle=35),
    ]
    root["children"].append("VideoPosition")


root = objects[-1]
shadow_and_screen(objects, root)
video_screen(objects, root)

# --- Animations. ---
objects += [
    {"class": "animation", "name": "Swing", "autoStart": True, "loops": 0, "bounce": True,
     "animEndTime": 12, "channels": [
         {"class": "orientationChannel", "targets": ["CameraSwing"], "times": [0, 12],
          "values": [[0, 1, 0, -28], [0, 1, 0, 28]]}]},
    {"class": "animation", "name": "Spin", "autoStart": True, "loops": 0, "animEndTime": 9, "channels": [
        {"class": "orientationChannel", "targets": ["PebbleSpin"], "times": [0, 3, 6, 9],
         "values": [[0, 1, 0, 0], [0, 1, 0, 120], [0, 1, 0, 240], [0, 1, 0, 360]]},
        {"class": "diffuseChannel", "targets": ["PebbleMaterial"], "times": [0, 3, 6, 9],
         "values": ["#D02030", "#E0A020", "#2060D0", "#D02030"]}]},
    {"class": "animation", "name": "Bob", "autoStart": True, "loops": 0, "bounce": True,
     "animEndTime": 1.5, "channels": [
         {"class": "positionChannel", "targets": ["MarbleBob"], "times": [0, 1.5],
          "values": [[-3.6, 1.1, 0.8], [-3.6, 2.3, 0.8]]}]},
    {"class": "animation", "name": "Circle", "autoStart": True, "loops": 0, "animEndTime": 5, "channels": [
        {"class": "orientationChannel", "targets": ["LampOrbit"], "times": [0, 2.5, 5],
         "values": [[0, 1, 0, 0], [0, 1, 0, 180], [0, 1, 0, 360]]}]},
    {"class": "animation", "name": "Scroll", "autoStart": True, "loops": 0, "animEndTime": 2, "channels": [
        {"class": "textureOffsetChannel", "targets": ["StripeMaterial"], "times": [0, 2],
         "values": [[0, 0], [1, 0]]}]},
    {"class": "animation", "name": "Wander", "autoStart": True, "loops": 0, "bounce": True,
     "animEndTime": 4, "channels": [
         {"class": "positionChannel", "targets": ["Beacon"], "times": [0, 4],
          "values": [[5.6, 0.8, 3.6], [2.2, 0.8, -11]]}]},
]



def animated_plasma(objects):
    # A panel of molten hexagons at the back right: a plasma picture made by
    # the module, scrolled by a material animation. The picture tiles
    # seamlessly, so its offset can run from 0 to 1 and start over without a
    # jump; the diffuse colour pulses between white and a warm orange over it.
    straight = [{"x": 0, "y": 0}, {"x": 1, "y": 1}]
    objects += [
        {"class": "imagePlasma", "name": "Lava", "subdivHoriz": 7, "subdivVert": 7,
         "cellSubdivHoriz": 4, "cellSubdivVert": 4, "plasmaType": 3, "seed": 1999, "roughness": 1,
         "distortion": 0.8, "color0": "#FFF4A0", "color1": "#280000", "color2": "#FF8010",
         "color3": "#600800", "aWeight6": 0, "aWeight9": 1, "aWeight12": 1.2, "aWeight14": 0.4,
         "bWeight7": 0, "bWeight13": 1, "warp2Smooth": True,
         "warp2Knots": [{"x": 0, "y": 0}, {"x": 0.5, "y": 0.35}, {"x": 1, "y": 1}],
         "warp3Knots": straight},
        {"class": "material", "name": "LavaMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF",
         "colorMap": "Lava", "scaleX": 2, "scaleY": 1.5, "selfIllumination": 0.7, "flags": 2},
        quad("LavaPanel", "LavaMaterial", 1.6, 1.2),
        transform("LavaPosition", ["LavaPanel"], position=[6.4, 1.6, -1.6], orientationAxis=[0, 1, 0],
                  orientationAngle=-40),
        {"class": "animation", "name": "Flow", "autoStart": True, "loops": 0, "animEndTime": 8, "channels": [
            {"class": "textureOffsetChannel", "targets": ["LavaMaterial"], "times": [0, 8],
             "values": [[0, 0], [1, 1]]},
            {"class": "diffuseChannel", "targets": ["LavaMaterial"], "times": [0, 4, 8],
             "values": ["#FFFFFF", "#FFB070", "#FFFFFF"]}]},
    ]
    for o in objects:
        if o.get("name") == "Root":
            o["children"].append("LavaPosition")


animated_plasma(objects)

description = {
    "world": {"scene": "Root", "background": "Background", "camera": "Camera", "maxFrameRate": 30},
    "objects": objects,
}

# The tree the two cliparts load. Its content sits under one general
# transform at the top of the scene, which is what a clipart takes in.
tree = [
    {"class": "material", "name": "Bark", "diffuse": "#6B4A2B", "ambient": "#6B4A2B"},
    {"class": "material", "name": "Leaves", "diffuse": "#3E8E3A", "ambient": "#3E8E3A",
     "specular": "#C0FFC0", "shininess": 0.3, "shininessStrength": 0.3},
    {"class": "box", "name": "Trunk", "material": "Bark"},
    transform("TrunkShape", ["Trunk"], orientationAxis=[1, 0, 0], orientationAngle=-90,
              scale=[0.35, 0.35, 2.2]),
]
crowns = []
for k, (x, y, z, r) in enumerate([(0, 2.6, 0, 1.2), (0.55, 3.4, 0.2, 0.85), (-0.45, 3.3, -0.2, 0.8)]):
    tree.append({"class": "sphere", "name": "Crown%d" % k, "material": "Leaves",
                 "tessellation1": 14, "tessellation2": 10})
    tree.append(transform("Crown%dShape" % k, ["Crown%d" % k], position=[x, y, z], scale=[r, r, r]))
    crowns.append("Crown%dShape" % k)
tree.append(transform("Tree", ["TrunkShape"] + crowns))
tree.append(transform("TreeRoot", ["Tree"]))
tree_description = {"world": {"scene": "TreeRoot"}, "objects": tree}

# One object a line, so that a change shows as a change of that object.
for name, content in [("showcase.json", description), ("tree.json", tree_description)]:
    with open(name, "w") as out:
        out.write('{"world": %s,\n "objects": [\n  ' % json.dumps(content["world"]))
        out.write(",\n  ".join(json.dumps(o) for o in content["objects"]))
        out.write("\n]}\n")
