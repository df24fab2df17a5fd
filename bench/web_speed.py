#!/usr/bin/env python3
"""Speed of the module in headless Chromium against the native module, in one
run: frames a second of the showcase (each frame one 33 ms step of a virtual
clock, rendered, painted and copied into the canvas), the same steps through
kwm-render (each picture written as a JPEG), the size of kwm22.wasm and the
time from the element's connection to its first frame.

  bench/web_speed.py [--build DIR] [--frames N] [--size WxH]"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'web'))
from chromium import Chromium  # noqa: E402
import web_test  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(HERE, '..', 'build'))
    parser.add_argument('--frames', type=int, default=90)
    parser.add_argument('--size', default='640x480')
    parser.add_argument('--world', default='showcase.kwm')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    source = os.path.abspath(os.path.join(HERE, '..'))
    width, height = args.size.split('x')

    wasm = os.path.getsize(os.path.join(build, 'wasm', 'web', 'kwm22.wasm'))
    server = web_test.Server(source, build, [])
    browser = Chromium()
    try:
        web_test.page(browser, server, f'src={args.world}&width={width}&height={height}', wait_for='worldcomplete')
        first = browser.evaluate('test.world.firstFrame')
        browser.close()
        browser = Chromium()
        web_test.page(browser, server, f'src={args.world}&width={width}&height={height}&virtual=1')
        browser.evaluate('test.world.settle(0)')
        # A few steps first: the engine's code runs optimised once it is called again.
        browser.evaluate('(async () => { for (let i = 0; i < 10; ++i) await test.world.settle(33); })()')
        seconds = browser.evaluate(f'''(async () => {{
            const t = performance.now();
            for (let i = 0; i < {args.frames}; ++i) await test.world.settle(33);
            return (performance.now() - t) / 1000; }})()''')
    finally:
        browser.close()
        server.close()
    web_fps = args.frames / seconds

    with tempfile.TemporaryDirectory() as tmp:
        render = [os.path.join(build, 'default', 'bin', 'kwm-render'),
                  os.path.join(build, 'default', 'examples', args.world), '--size', args.size, '-q',
                  '--fps', str(1000 / 33), '-o', os.path.join(tmp, 'f{n}.jpg')]
        t = time.monotonic()
        subprocess.run(render + ['--frames', '10'], check=True, stderr=subprocess.DEVNULL)
        base = time.monotonic() - t
        t = time.monotonic()
        subprocess.run(render + ['--frames', str(10 + args.frames)], check=True, stderr=subprocess.DEVNULL)
        native_seconds = time.monotonic() - t - base
    native_fps = args.frames / native_seconds

    print(f'{args.world} at {args.size}: Chromium {web_fps:.1f} frames/s, native {native_fps:.1f} frames/s, '
          f'ratio {web_fps / native_fps:.2f}')
    print(f'kwm22.wasm {wasm / 1e6:.2f} MB; first frame {first:.0f} ms after the element connected')
    return 0


if __name__ == '__main__':
    sys.exit(main())
