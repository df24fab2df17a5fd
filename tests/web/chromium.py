"""Headless Chromium driven over its remote-debugging pipe (the DevTools
protocol as NUL-separated JSON messages on file descriptors 3 and 4): just
what the web tests need, with no package beyond Python's own library."""
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile


class Chromium:
    def __init__(self, binary=None, width=800, height=600, timeout=90):
        self.timeout = timeout
        self.binary = binary or shutil.which('chromium') or '/usr/bin/chromium'
        self.profile = tempfile.mkdtemp(prefix='kwm-chromium-')
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The child finds the two pipes as descriptors 3 and 4; its ends are
        # moved above both first, so that neither dup2 overwrites the other.
        child_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        child_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)

        def arrange():
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)
        self.process = subprocess.Popen(
            [self.binary, '--headless=new', '--no-sandbox', '--remote-debugging-pipe',
             f'--user-data-dir={self.profile}', '--no-first-run', '--no-default-browser-check',
             '--disable-gpu', '--disable-extensions', '--mute-audio', f'--window-size={width},{height}',
             'about:blank'],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=arrange, close_fds=False)
        os.close(child_r)
        os.close(child_w)
        # The parent's own ends stay out of every later child.
        os.set_inheritable(self.to_browser, False)
        os.set_inheritable(self.from_browser, False)
        self.buffer = b''
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call('Browser.close')
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self):
        while b'\0' not in self.buffer:
            # A browser that stops answering fails the call rather than the run.
            if not select.select([self.from_browser], [], [], self.timeout)[0]:
                raise RuntimeError(f'chromium did not answer within {self.timeout} s')
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError('chromium closed its pipe')
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(message)

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session and self.session:
            message['sessionId'] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        while True:
            answer = self._read()
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise RuntimeError(f'{method}: {answer["error"]}')
                return answer.get('result', {})
            self.events.append(answer)

    def open(self, url):
        target = self.call('Target.createTarget', session=False, url='about:blank')['targetId']
        self.session = self.call('Target.attachToTarget', session=False, targetId=target, flatten=True)['sessionId']
        self.call('Page.enable')
        self.call('Runtime.enable')
        self.call('Page.navigate', url=url)
        # Until the page has loaded, an evaluation would run in the blank
        # page the navigation then replaces, and never answer.
        while not any(e.get('method') == 'Page.loadEventFired' for e in self.events):
            self.events.append(self._read())

    def evaluate(self, expression, timeout_ms=60000):
        """The value of an expression (a promise is awaited)."""
        result = self.call('Runtime.evaluate', expression=expression, awaitPromise=True, returnByValue=True,
                           timeout=timeout_ms)
        if 'exceptionDetails' in result:
            raise RuntimeError(f'page: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def screenshot(self):
        return base64.b64decode(self.call('Page.captureScreenshot', format='png')['data'])

    def console(self):
        return [e['params'] for e in self.events if e.get('method') in ('Runtime.consoleAPICalled', 'Runtime.exceptionThrown')]
