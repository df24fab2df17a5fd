#!/usr/bin/env python3
"""Serves the web example: the page beside this script, the module's web build
and the worlds of the native build's examples, as one site on localhost.

Every answer carries the two headers that let a page use shared memory
(Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy), which the
module's threads need. --rate slows the worlds (.kwm) to that many bytes a
second, so that the progress world shows while one arrives.
"""
import argparse
import http.server
import os
import posixpath
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
TYPES = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.kwm': 'application/vnd.talvora.kwm22', '.kwa': 'application/octet-stream',
    '.png': 'image/png', '.jpg': 'image/jpeg', '.mpg': 'video/mpeg',
}


def handler(roots, rate):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def find(self):
            path = posixpath.normpath(urllib.parse.unquote(urllib.parse.urlsplit(self.path).path))
            parts = [p for p in path.split('/') if p and p not in ('.', '..')]
            if not parts:
                parts = ['index.html']
            for root in roots:
                candidate = os.path.realpath(os.path.join(root, *parts))
                # Only files below one of the roots, after links are resolved.
                if candidate.startswith(os.path.realpath(root) + os.sep) and os.path.isfile(candidate):
                    return candidate
            return None

        def do_GET(self):
            file = self.find()
            if not file:
                self.send_error(404)
                return
            with open(file, 'rb') as f:
                body = f.read()
            self.send_response(200)
            self.send_header('Content-Type', TYPES.get(os.path.splitext(file)[1], 'application/octet-stream'))
            self.send_header('Content-Length', str(len(body)))
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
            self.send_header('Cache-Control', 'no-store')
            self.end_headers()
            try:
                if rate and file.endswith('.kwm'):
                    step = max(1, rate // 20)
                    for at in range(0, len(body), step):
                        self.wfile.write(body[at:at + step])
                        self.wfile.flush()
                        time.sleep(step / rate)
                else:
                    self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=8022, help='0: any free port (printed)')
    parser.add_argument('--build', default=os.path.join(HERE, '..', '..', 'build'),
                        help='the build trees: BUILD/wasm/web and BUILD/default/examples')
    parser.add_argument('--rate', type=int, default=0, help='bytes a second for worlds (0: at once)')
    parser.add_argument('--also', action='append', default=[], help='one more directory to serve (first)')
    args = parser.parse_args()
    roots = args.also + [HERE, os.path.join(args.build, 'wasm', 'web'), os.path.join(args.build, 'default', 'examples')]
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler(roots, args.rate))
    print(f'http://127.0.0.1:{server.server_port}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
