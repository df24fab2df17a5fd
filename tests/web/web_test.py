#!/usr/bin/env python3
"""The module in headless Chromium, as a page shows it: the showcase's canvas
against kwm-render's picture at the same world time, the progress world while
a throttled server delivers the world, and a click that reaches the module.

  web_test.py --source DIR --build DIR [--filter NAME]

BUILD holds the wasm build's web/ (kwm22.js, kwm-world.js) beside this file's
page, and the native build's examples/ and bin/kwm-render (default:
SOURCE/build)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Chromium  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The canvas and kwm-render's picture come from the same renderer on the same
# world at the same time. The WebAssembly build plays no video, so kwm-render
# is given the showcase without its video file: in both the video screen then
# stays blank, as for a video that failed.
PSNR_THRESHOLD = 40.0
SHOWCASE_TIME_MS = int(os.environ.get("KWM_T", "2000"))


class Server:
    def __init__(self, source, build, also, rate=0):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, 'examples', 'web', 'serve.py'), '--port', '0', '--build', build,
             '--rate', str(rate), '--also', HERE] + sum((['--also', a] for a in also), []),
            stdout=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith('http'):
            raise RuntimeError('the example server did not start')

    def close(self):
        self.process.terminate()
        self.process.wait()


def page(browser, server, query, wait_for="worldcomplete"):
    browser.open(f'{server.url}page.html?{query}')
    browser.evaluate('new Promise((r) => { const t = () => window.test ? r() : setTimeout(t, 10); t(); })')
    if wait_for:
        browser.evaluate(f'test.until("{wait_for}")')


def case_showcase_matches_kwm_render(args, tmp, browser):
    reference = os.path.join(tmp, 'reference.png')
    examples = os.path.join(args.build, 'default', 'examples')
    world = os.path.join(tmp, 'world')
    os.mkdir(world)
    for name in os.listdir(examples):
        if os.path.splitext(name)[1] in ('.kwm', '.png', '.jpg'):
            shutil.copy(os.path.join(examples, name), world)
    subprocess.run([os.path.join(args.build, 'default', 'bin', 'kwm-render'),
                    os.path.join(world, 'showcase.kwm'), '--size', '320x240',
                    '--time', str(SHOWCASE_TIME_MS / 1000), '-q', '-o', reference], check=True)
    server = Server(args.source, args.build, [tmp])
    try:
        page(browser, server, 'src=showcase.kwm&width=320&height=240&virtual=1')
        start = browser.evaluate('test.world.settle(0)')
        assert start['settled'] and start['virtual'], f'the module did not settle on a virtual clock: {start}'
        at = browser.evaluate(f'test.world.settle({SHOWCASE_TIME_MS})')
        assert at['settled'], 'the module did not settle'
        print(f'  clock {start["clock"]} ms at the start, {at["clock"]} ms at the picture')
        psnr = browser.evaluate('test.psnr("reference.png")')
        with open(os.path.join(tmp, 'canvas.png'), 'wb') as f:
            import base64
            f.write(base64.b64decode(browser.evaluate('test.png()').split(',', 1)[1]))
        print(f'  showcase at {SHOWCASE_TIME_MS} ms: PSNR {psnr:.2f} dB against kwm-render')
        assert psnr >= PSNR_THRESHOLD, f'PSNR {psnr:.2f} dB below {PSNR_THRESHOLD} (pictures in {tmp})'
    finally:
        server.close()


def case_progress_world_shows(args, tmp, browser):
    # The world's 15 kB arrive in about three seconds, in twentieths.
    size = os.path.getsize(os.path.join(args.build, 'default', 'examples', 'showcase.kwm'))
    server = Server(args.source, args.build, [], rate=max(size // 3, 1))
    try:
        page(browser, server, 'src=showcase.kwm&width=320&height=240', wait_for='worldstart')
        frames = browser.evaluate('test.frames')
        before = [f for f in frames if not f['started']]
        print(f'  {len(before)} frames of the progress world before the world started')
        assert len(before) >= 2, f'only {len(before)} frames before the world started'
        assert all(f['colours'] > 1 for f in before), 'a progress frame was blank'
        assert len({f['sum'] for f in before}) >= 2, 'the progress world never moved'
    finally:
        server.close()


def case_click_reaches_module(args, tmp, browser):
    server = Server(args.source, args.build, [])
    try:
        page(browser, server, 'src=showcase.kwm&width=320&height=240')
        # The element sits at 10, 10 of the page; the click at 50, 40 of the world.
        for kind in ('mousePressed', 'mouseReleased'):
            browser.call('Input.dispatchMouseEvent', type=kind, x=60, y=50, button='left', clickCount=1)
        events = browser.evaluate('new Promise((r) => { const t = () => { const m = test.events.filter('
                                  '(e) => e.type === "worldmouse"); m.length >= 2 ? r(m) : setTimeout(t, 10); }; t(); })')
        kinds = [(e['detail']['kind'], e['detail']['x'], e['detail']['y']) for e in events]
        # The listener's order: 1 left button down, 2 left button up.
        assert (1, 50, 40) in kinds and (2, 50, 40) in kinds, f'the module heard {kinds}'
    finally:
        server.close()


def case_saved_state_survives_a_visit(args, tmp, browser):
    server = Server(args.source, args.build, [])
    try:
        page(browser, server, 'src=showcase.kwm&width=320&height=240&savestate=1')
        # Leaving: the element goes, the module's state goes to sessionStorage.
        stored = browser.evaluate("""new Promise((r) => {
            test.world.remove();
            const t = () => { const k = Object.keys(sessionStorage).filter((k) => k.startsWith('kwm22:'));
                              k.length ? r(sessionStorage.getItem(k[0]).length) : setTimeout(t, 10); };
            t(); })""")
        print(f'  {stored} characters of saved state kept')
        assert stored > 0
        # Coming back: a new element of the same place gets the state and starts a world from it.
        started = browser.evaluate("""new Promise((r) => {
            const again = document.createElement('kwm-world');
            for (const a of ['src', 'width', 'height', 'savestate']) again.setAttribute(a, test.world.getAttribute(a));
            again.addEventListener('worldstart', () => r(true), { once: true });
            document.body.appendChild(again); })""")
        assert started
    finally:
        server.close()


CASES = [case_showcase_matches_kwm_render, case_progress_world_shows, case_click_reaches_module,
         case_saved_state_survives_a_visit]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--source', default=os.path.join(HERE, '..', '..'))
    parser.add_argument('--build')
    parser.add_argument('--filter', default='')
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    args.build = os.path.abspath(args.build or os.path.join(args.source, 'build'))
    passed = failed = 0
    for case in CASES:
        name = case.__name__[len('case_'):]
        if args.filter not in name:
            continue
        tmp = tempfile.mkdtemp(prefix=f'kwm-web-{name}-')
        browser = Chromium()
        try:
            case(args, tmp, browser)
            print(f'PASS {name}')
            passed += 1
            shutil.rmtree(tmp, ignore_errors=True)
        except Exception as e:  # a failed case keeps its pictures
            print(f'FAIL {name}: {e}')
            for entry in browser.console()[:5]:
                print('  page:', json.dumps(entry)[:600])
            failed += 1
        finally:
            browser.close()
    print(f'{passed} passed, {failed} failed')
    return 1 if failed or not passed else 0


if __name__ == '__main__':
    sys.exit(main())
