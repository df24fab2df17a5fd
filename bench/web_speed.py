#!/usr/bin/env python3
"""Speed of the module in headless Chromium against the native module, in one
run: frames a second of the showcase and of a turning sphere of 200 000
triangles (made here with kwm-pack) (each frame one 33 ms step of a virtual
clock, rendered, painted and copied into the canvas), the same steps through
kwm-render (each picture written as a JPEG), the size of kwm22.wasm and the
time from the element's connection to its first frame.

  bench/web_speed.py [--build DIR] [--frames N] [--size WxH]"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'web'))
from chromium import Chromium  # noqa: E402
import web_test  # noqa: E402


def sphere_world(directory, pack, around=400, down=250):
    """A lit sphere of around x down x 2 triangles turning about its axis."""
    positions, normals, faces = [], [], []
    for j in range(down + 1):
        theta = math.pi * j / down
        for i in range(around):
            phi = 2 * math.pi * i / around
            p = [round(math.sin(theta) * math.cos(phi), 5), round(math.sin(theta) * math.sin(phi), 5),
                 round(math.cos(theta), 5)]
            positions.append(p)
            normals.append(p)
    for j in range(down):
        for i in range(around):
            a, b = j * around + i, j * around + (i + 1) % around
            c, d = a + around, b + around
            faces += [[a, c, b], [b, c, d]]
    world = {
        'world': {'scene': 'Root', 'camera': 'Cam', 'maxFrameRate': 1000},
        'objects': [
            {'class': 'material', 'name': 'Paint', 'diffuse': '#C04030', 'ambient': '#C04030',
             'specular': '#FFFFFF', 'shininess': 0.5, 'shininessStrength': 1.0},
            {'class': 'mesh', 'name': 'Ball', 'positions': positions, 'normals': normals,
             'facetLists': [{'material': 'Paint', 'faces': faces, 'normalIndices': faces}]},
            {'class': 'transform', 'name': 'Turn', 'orientationAxis': [0, 1, 0], 'children': ['Ball']},
            {'class': 'camera', 'name': 'Cam'},
            {'class': 'transform', 'name': 'CamPos', 'position': [0, 0, 3], 'children': ['Cam']},
            {'class': 'light', 'name': 'Sun', 'flags': 1, 'color': '#FFFFFF', 'brightness': 1},
            {'class': 'transform', 'name': 'SunPos', 'position': [2, 3, 4], 'children': ['Sun']},
            {'class': 'transform', 'name': 'Root', 'children': ['CamPos', 'SunPos', 'Turn']},
            {'class': 'animation', 'name': 'Spin', 'autoStart': True, 'loops': 0, 'animEndTime': 8,
             'channels': [{'class': 'orientationChannel', 'targets': ['Turn'], 'times': [0, 8],
                           'values': [[0, 1, 0, 0], [0, 1, 0, 359]]}]},
        ]}
    description = os.path.join(directory, 'sphere.json')
    with open(description, 'w') as f:
        json.dump(world, f)
    subprocess.run([pack, description, '-o', os.path.join(directory, 'sphere.kwm')], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(directory, 'sphere.kwm')


def measure(build, source, world, directory, size, frames):
    width, height = size.split('x')
    name = os.path.basename(world)
    server = web_test.Server(source, build, [directory])
    browser = Chromium()
    try:
        web_test.page(browser, server, f'src={name}&width={width}&height={height}', wait_for='worldcomplete')
        first = browser.evaluate('test.world.firstFrame')
        browser.close()
        browser = Chromium()
        web_test.page(browser, server, f'src={name}&width={width}&height={height}&virtual=1')
        browser.evaluate('test.world.settle(0)')
        # A few steps first: the engine's code runs optimised once it is called again.
        browser.evaluate('(async () => { for (let i = 0; i < 10; ++i) await test.world.settle(33); })()')
        seconds = browser.evaluate(f'''(async () => {{
            const t = performance.now();
            for (let i = 0; i < {frames}; ++i) await test.world.settle(33);
            return (performance.now() - t) / 1000; }})()''')
    finally:
        browser.close()
        server.close()
    render = [os.path.join(build, 'default', 'bin', 'kwm-render'), world, '--size', size, '-q',
              '--fps', str(1000 / 33), '-o', os.path.join(directory, 'f{n}.jpg')]
    t = time.monotonic()
    subprocess.run(render + ['--frames', '10'], check=True, stderr=subprocess.DEVNULL)
    base = time.monotonic() - t
    t = time.monotonic()
    subprocess.run(render + ['--frames', str(10 + frames)], check=True, stderr=subprocess.DEVNULL)
    native = frames / (time.monotonic() - t - base)
    web = frames / seconds
    print(f'{name} at {size}: Chromium {web:.1f} frames/s, native {native:.1f} frames/s, ratio {web / native:.2f}; '
          f'first frame {first:.0f} ms after the element connected')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(HERE, '..', 'build'))
    parser.add_argument('--frames', type=int, default=90)
    parser.add_argument('--size', default='640x480')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    source = os.path.abspath(os.path.join(HERE, '..'))

    wasm = os.path.getsize(os.path.join(build, 'wasm', 'web', 'kwm22.wasm'))
    print(f'kwm22.wasm {wasm / 1e6:.2f} MB')
    with tempfile.TemporaryDirectory() as tmp:
        examples = os.path.join(build, 'default', 'examples')
        measure(build, source, os.path.join(examples, 'showcase.kwm'), tmp, args.size, args.frames)
        sphere = sphere_world(tmp, os.path.join(build, 'default', 'bin', 'kwm-pack'))
        measure(build, source, sphere, tmp, args.size, args.frames)
    return 0


if __name__ == '__main__':
    sys.exit(main())
