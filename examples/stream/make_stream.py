#!/usr/bin/env python3
"""Writes stream.json: a world whose ball's path and colour come in a
streamed animation file (walk.kwa, written by kwm-pack beside stream.kwm).

The keys are many and close together (one every 0.05 s over 8 s), so that a
slow line (kwm-render --stream-rate) delivers them more slowly than the
animation plays them: the world starts once the first half second has come
(preload 0.5), and the ball then goes as far as the keys have arrived, round
and round (loops 0) once they all have."""
import json
import math

STEP = 0.05
DURATION = 8.0

times = [round(i * STEP, 4) for i in range(int(DURATION / STEP) + 1)]
# A figure eight in the view's plane.
path = [[round(2.2 * math.sin(2 * math.pi * t / DURATION), 4),
         round(1.1 * math.sin(4 * math.pi * t / DURATION), 4), 0.0] for t in times]
# From red through yellow to green and back, by hue.
hues = [[1.0, 0.1, 0.1], [1.0, 0.9, 0.1], [0.1, 0.9, 0.2], [1.0, 0.1, 0.1]]
colour_times = [0.0, DURATION / 3, 2 * DURATION / 3, DURATION]

description = {
    "world": {"scene": "Root", "camera": "Cam", "maxFrameRate": 25},
    "objects": [
        {"class": "material", "name": "Paint", "diffuse": "#E03020", "ambient": "#E03020"},
        {"class": "material", "name": "Floor", "diffuse": "#707888", "ambient": "#303440"},
        {"class": "sphere", "name": "Ball", "material": "Paint"},
        {"class": "transform", "name": "BallPos", "scale": [0.45, 0.45, 0.45], "children": ["Ball"]},
        {"class": "box", "name": "Plate", "material": "Floor"},
        {"class": "transform", "name": "PlatePos", "position": [0, 0, -1.2], "scale": [6, 3.6, 0.2],
         "children": ["Plate"]},
        {"class": "camera", "name": "Cam"},
        {"class": "transform", "name": "CamPos", "position": [0, 0, 6], "children": ["Cam"]},
        {"class": "light", "name": "Sun", "flags": 1, "color": "#FFFFFF", "brightness": 1},
        {"class": "transform", "name": "SunPos", "position": [2, 3, 4], "children": ["Sun"]},
        {"class": "ambientLight", "name": "Fill", "color": "#404040"},
        {"class": "transform", "name": "Root",
         "children": ["CamPos", "SunPos", "Fill", "PlatePos", "BallPos"]},
        {"class": "animationUrl", "name": "Walk", "url": "walk.kwa", "important": True,
         "autoStart": True, "loops": 0, "animEndTime": DURATION, "preload": 0.5,
         "stream": {
             "events": [{"name": "half", "time": DURATION / 2}],
             "channels": [
                 {"class": "positionChannel", "name": "path", "targets": ["BallPos"],
                  "times": times, "values": path},
                 {"class": "diffuseHsvChannel", "name": "colour", "targets": ["Paint"],
                  "times": colour_times, "values": hues},
             ]}},
    ],
}

with open("stream.json", "w") as f:
    json.dump(description, f, indent=1)
    f.write("\n")
