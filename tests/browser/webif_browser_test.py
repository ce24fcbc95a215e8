"""The web pages in a real browser: headless Chromium, driven through chromedriver, against
the web interface harness (three locos, three turnouts, no command station).

    webif_browser_test.py <harness> <WebIf folder> <screenshot folder>

Ends with 77 (skipped) when Chromium, chromedriver or selenium is missing.
"""

import http.server
import os
import subprocess
import sys
import threading

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed (scripts/install-deps.sh installs it)")
    sys.exit(SKIPPED)

for program in (CHROMIUM, CHROMEDRIVER):
    if not os.access(program, os.X_OK):
        print(f"skipped: {program} is missing (scripts/install-deps.sh installs chromium and "
              "chromium-driver)")
        sys.exit(SKIPPED)

harness_path, webif_folder, screenshots = sys.argv[1:4]
os.makedirs(screenshots, exist_ok=True)

EXPECTED_STATE = """mode STOP
lok 1 speed 0 dir 0 functions 2
lok 2 speed 0 dir 0 functions 0
lok 3 speed 0 dir 0 functions 0
weiche 1 position 1
weiche 2 position 0
weiche 3 position 0
current 2
"""


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--window-size=390,844"):
        options.add_argument(argument)
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    # A phone's viewport, whatever the headless window's frame takes away.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    return browser


def second_origin(target):
    """Another site's page that names a command of ours in a picture."""
    page = (f'<html><body><img src="{target}" onerror="document.title=\'tried\'" '
            f'onload="document.title=\'tried\'"></body></html>').encode()

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    harness = subprocess.Popen([harness_path, webif_folder], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    browser = None
    attacker = None
    try:
        port = int(harness.stdout.readline().split()[1])
        # localhost is another site than 127.0.0.1 for the browser.
        base = f"http://127.0.0.1:{port}"
        browser = start_browser()
        # A click loads a new page: what was found on the old one goes stale meanwhile.
        wait = WebDriverWait(browser, 5, poll_frequency=0.02,
                             ignored_exceptions=(NoSuchElementException,
                                                 StaleElementReferenceException))

        def text_shows(element_id, text):
            wait.until(lambda b: text in b.find_element(By.ID, element_id).text)

        def click(element_id):
            browser.find_element(By.ID, element_id).click()

        browser.get(base + "/")
        wait.until(lambda b: b.current_url.endswith("/WebIf/start.html"))
        text_shows("weichen", "Weichen stellen (3)")
        browser.save_screenshot(os.path.join(screenshots, "start.png"))

        click("lok")
        text_shows("name", "Lok 1: BR 218")
        click("plus")
        text_shows("speed", "Fahrstufe 1 von 28")
        click("plus")
        text_shows("speed", "Fahrstufe 2 von 28")
        click("dir")
        text_shows("speed", "Fahrstufe 0 von 28")
        click("f1")
        text_shows("f1", "F1 an")
        assert browser.find_element(By.ID, "bar").get_attribute("max") == "28"
        browser.save_screenshot(os.path.join(screenshots, "lok.png"))
        click("next")
        text_shows("name", "Lok 2: V 200")
        assert "F1 aus" in browser.find_element(By.ID, "f1").text

        browser.get(base + "/WebIf/weichen.html")
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".w")) == 3)
        browser.find_element(By.CSS_SELECTOR, "#w1 .next").click()
        wait.until(lambda b: b.find_element(By.CSS_SELECTOR, "#w1 img").get_attribute("alt")
                   == "switch 1")
        assert browser.find_element(By.CSS_SELECTOR, "#w2 img").get_attribute("alt") == "cross 0"
        assert browser.find_element(By.CSS_SELECTOR, "#w3 img").get_attribute("alt") == "signal 0"
        assert len(browser.find_elements(By.CSS_SELECTOR, "#w3 .b")) == 5  # Weiter and 1 to 4
        browser.save_screenshot(os.path.join(screenshots, "weichen.png"))

        attacker = second_origin(base + "/WebIf/lok.html?go")
        browser.get(f"http://localhost:{attacker.server_port}/")
        wait.until(lambda b: b.title == "tried")

        state, _ = harness.communicate("quit\n", timeout=5)
        if state != EXPECTED_STATE:
            print("final state:\n" + state + "expected:\n" + EXPECTED_STATE)
            return 1
        return 0
    finally:
        if browser is not None:
            browser.quit()
        if attacker is not None:
            attacker.shutdown()
        if harness.poll() is None:
            harness.kill()
            harness.wait()


sys.exit(main())
