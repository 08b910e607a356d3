#!/usr/bin/env python3
"""test64-stats' HTML pages in a real browser (headless Chromium).

Each page is loaded from disk; the browser must log nothing to its console
(the page runs no script and fetches nothing, so any message is a fault),
and the DOM it built must hold, per chart, one mark per run or row of the
document the page shows, and the table beside it. The pages are the golden
matrix's (each beside the JSON document of the same result) and the real
program's, among them a comparison of three files with a missing routine,
a file whose probe read 30% higher, a hostile label and a hostile processor brand,
which must show as text. A screenshot of every page goes to the output
directory.

Each page is also laid out by the browser with a measuring script added to
a copy: every text of a chart must lie inside its picture, no two texts of
one chart may overlap, and no text may cover a mark (a run's dot, a bar).

usage: check_html_pages.py TEST64_STATS GOLDEN_MATRIX_DIR OUTPUT_DIR
"""
import html
import html.parser
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HOSTILE_LABEL = "<img src=x onerror=alert(1)>"
HOSTILE_BRAND = "<script>alert(2)</script>"
# A branch and a runner, as CI labels a result: 60 characters.
LONG_LABEL = "feature/faster-barrett-reductions@2026-12-15 (ci-runner-007)"
failures = []


def fail(page, message):
    failures.append(f"{page}: {message}")


class Dom(html.parser.HTMLParser):
    """The parts of a page that the checks read, in document order."""

    def __init__(self):
        super().__init__()
        self.charts = []  # (name, marks: [(tag, classes, attrs)])
        self.tables = []  # rows in each table's body
        self.tags = set()
        self.text = []
        self._chart = None
        self._in_body = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.add(tag)
        classes = (attrs.get("class") or "").split()
        if tag == "svg" and "chart" in classes:
            self._chart = (attrs.get("data-chart", ""), [])
            self.charts.append(self._chart)
        elif self._chart is not None and "mark" in classes:
            self._chart[1].append((tag, classes, attrs))
        if tag == "table":
            self.tables.append(0)
        elif tag == "tbody":
            self._in_body = True
        elif tag == "tr" and self._in_body:
            self.tables[-1] += 1

    def handle_endtag(self, tag):
        if tag == "svg":
            self._chart = None
        elif tag == "tbody":
            self._in_body = False

    def handle_data(self, data):
        self.text.append(data)

    def chart(self, name, occurrence=0):
        found = [marks for chart_name, marks in self.charts if chart_name == name]
        return found[occurrence] if occurrence < len(found) else None


def styled(page):
    """The page's text, a golden page's style sheet put back in place."""
    text = page.read_text()
    sheet = page.parent / "page_style.css"
    if sheet.exists():
        text = text.replace("<style>/* matrix/page_style.css */</style>", "<style>" + sheet.read_text() + "</style>")
    return text


def load(browser, page, out):
    """The page's DOM as the browser built it; checks its console and the
    elements that must never be there, and saves a screenshot of the page
    as it shows (a golden page with its style sheet)."""
    profile = tempfile.mkdtemp(prefix="chromium-")
    try:
        shown = pathlib.Path(profile) / page.name
        shown.write_text(styled(page))
        run = subprocess.run(
            [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--user-data-dir=" + str(pathlib.Path(profile) / "profile"), "--enable-logging=stderr", "--v=0",
             "--window-size=1200,2600", "--screenshot=" + str(out / (page.stem + ".png")),
             "--dump-dom", shown.as_uri()],
            capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if run.returncode != 0:
        fail(page.name, f"chromium exited with {run.returncode}: {run.stderr[-500:]}")
    check_layout(browser, page)
    for line in run.stderr.splitlines():
        if ":CONSOLE" in line or "Uncaught" in line:
            fail(page.name, "console: " + line)
    dom = Dom()
    dom.feed(run.stdout)
    # Tables in order with the charts before them, for "the table beside".
    dom.table_rows_after = {}
    chart_index = -1
    for match in re.finditer(r'<svg class="chart"|<tbody>(.*?)</tbody>', run.stdout, re.S):
        if match.group(0).startswith("<svg"):
            chart_index += 1
        elif chart_index >= 0 and chart_index not in dom.table_rows_after:
            dom.table_rows_after[chart_index] = match.group(1).count("<tr>")
    if not dom.tables:
        fail(page.name, "no table")
    for tag in ("script", "img", "iframe", "object"):
        if tag in dom.tags:
            fail(page.name, f"a <{tag}> element in the DOM")
    return dom


# Added to a copy of a page, with the page's policy let it run: the boxes as
# the browser laid them out, each fault a line in <pre id="layout">.
MEASURE = """<script>
for (const details of document.querySelectorAll("details")) details.open = true;
const faults = [];
const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 &&
    r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
for (const svg of document.querySelectorAll("svg.chart")) {
  const name = svg.dataset.chart, box = svg.getBoundingClientRect();
  const texts = [...svg.querySelectorAll("text")].filter(t => t.textContent.trim())
      .map(t => [t.textContent.trim(), t.getBoundingClientRect(), t]);
  const marks = [...svg.querySelectorAll(".mark")];
  texts.forEach(([text, r, element], i) => {
    if (!inside(r, box)) faults.push(`${name}: "${text}" lies outside its picture`);
    texts.slice(i + 1).forEach(([other, q]) => {
      if (overlap(r, q)) faults.push(`${name}: "${text}" and "${other}" overlap`);
    });
    const covered = marks.filter(m => !m.contains(element) && overlap(r, m.getBoundingClientRect())).length;
    if (covered) faults.push(`${name}: "${text}" covers ${covered} marks`);
  });
}
const pre = document.createElement("pre");
pre.id = "layout";
pre.textContent = faults.join("\\n");
document.body.appendChild(pre);
</script>"""


def check_layout(browser, page):
    """The page laid out at 1200 px: the faults MEASURE finds."""
    text = styled(page)
    policy = "default-src 'none'; style-src 'unsafe-inline'"
    if policy not in text:
        fail(page.name, "the page's policy is not the one the layout check expects")
        return
    with tempfile.TemporaryDirectory(prefix="layout-") as scratch:
        copy = pathlib.Path(scratch) / page.name
        copy.write_text(text.replace(policy, policy + "; script-src 'unsafe-inline'")
                        .replace("</body>", MEASURE + "</body>"))
        run = subprocess.run(
            [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--user-data-dir=" + str(pathlib.Path(scratch) / "profile"), "--window-size=1200,2600",
             "--dump-dom", copy.as_uri()],
            capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="layout">(.*?)</pre>', run.stdout, re.S)
    if found is None:
        fail(page.name, "the layout was not measured")
        return
    for fault in html.unescape(found.group(1)).splitlines():
        fail(page.name, "layout: " + fault)


def expect_marks(page, dom, name, count, occurrence=0):
    marks = dom.chart(name, occurrence)
    if marks is None:
        fail(page, f"no chart {name!r}")
    elif len(marks) != count:
        fail(page, f"chart {name!r} #{occurrence}: {len(marks)} marks, the document has {count}")
    return marks or []


MOST_DOTS = 1500  # beyond it, runs share dots, and the page says so


def expect_run_dots(page, dom, name, runs, occurrence=0):
    """A dot a run, or no more than MOST_DOTS and a caption saying so."""
    if runs <= MOST_DOTS:
        expect_marks(page, dom, name, runs, occurrence)
        return
    marks = dom.chart(name, occurrence)
    if marks is None or not 0 < len(marks) <= MOST_DOTS:
        fail(page, f"chart {name!r} #{occurrence}: {len(marks or [])} dots for {runs} runs")
    if f"{runs} runs drawn as {len(marks or [])} dots" not in "".join(dom.text):
        fail(page, f"chart {name!r}: no caption says that {runs} runs share dots")


def check_run_document(page, dom, doc, occurrence=0):
    """A run's charts against its JSON document (a sweep's processor's too)."""
    for name, kernel in doc["kernels"].items():
        runs = len(kernel["runs"]["ticks"])
        if runs == 0:
            continue
        expect_run_dots(page, dom, "runs " + name, runs, occurrence)
        expect_run_dots(page, dom, "probe " + name, runs, occurrence)
        counted = kernel["estimated_cycles_per_product"]
        bars = dom.chart("histogram " + name, occurrence)
        if counted and bars is not None:
            total = sum(int(attrs["data-count"]) for _, _, attrs in bars)
            if total != counted["count"]:
                fail(page, f"histogram {name}: {total} runs in its bars, the document counts {counted['count']}")
        elif counted:
            fail(page, f"no histogram of {name}")
    if doc.get("methods"):
        # The chart leads with the kernels, which the document keeps apart.
        expect_marks(page, dom, "methods", len(doc["kernels"]) + len(doc["methods"]), occurrence)
    if doc.get("comparison"):
        # The baseline and this run side by side, as compare draws two files:
        # each kernel in both, and (without methods) a ratio a kernel.
        for name in doc["comparison"]["kernels"]:
            expect_marks(page, dom, "figures " + name, 2, occurrence)
        if not doc.get("methods"):
            expect_marks(page, dom, "ratios", len(doc["comparison"]["kernels"]), occurrence)


def check_golden(browser, golden, out):
    for page in sorted(golden.glob("*.html")):
        doc = json.loads(page.with_suffix(".json").read_text())
        dom = load(browser, page, out)
        if "invocations" in doc:
            expect_marks(page.name, dom, "slowed", len(doc["invocations"]))
        elif "files" in doc:
            files = len(doc["files"])
            for routine in doc["routines"]:
                marks = expect_marks(page.name, dom, "figures " + routine["name"], files)
                missing = sum(1 for cell in routine["cycles_per_product"] if cell is None)
                if sum(1 for _, classes, _ in marks if "missing" in classes) != missing:
                    fail(page.name, f"figures {routine['name']}: not {missing} missing marks")
            expect_marks(page.name, dom, "ratios", (files - 1) * len(doc["routines"]))
        elif "cpus" in doc:
            kernels = [k for cpu in doc["cpus"] for k in cpu["kernels"]]
            not_reached = (doc.get("interrupted") or {}).get("not_reached") or []
            per_cpu = len(doc["cpus"][0]["kernels"]) if doc["cpus"] else 0
            expect_marks(page.name, dom, "sweep", len(kernels) + per_cpu * len(not_reached))
            for occurrence, cpu in enumerate(doc["cpus"]):
                check_run_document(page.name, dom, cpu, occurrence)
        else:
            check_run_document(page.name, dom, doc)


def program(stats, *args, stdout=None):
    run = subprocess.run([stats, *args], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        sys.exit(f"test64-stats {' '.join(args)} exited with {run.returncode}: {run.stderr[-500:]}")
    if stdout is not None:
        stdout.write_text(run.stdout)
    return run.stdout


def check_program(browser, stats, out):
    short = ["--max-seconds", "1"]
    page = out / "program_run.html"
    program(stats, "--runs", "20", *short, "--format", "html", stdout=page)
    dom = load(browser, page, out)
    runs = int(re.search(r"(\d+) runs of each kernel", "".join(dom.text)).group(1))
    for kernel in ("short", "long"):
        expect_run_dots(page.name, dom, "runs " + kernel, runs)
        expect_run_dots(page.name, dom, "probe " + kernel, runs)

    for name, args in (("program_methods", ["--methods", "div,barrett"]), ("program_sweep", ["--cpus", "all"])):
        page = out / (name + ".html")
        program(stats, "--runs", "10", *short, *args, "--format", "html", stdout=page)
        dom = load(browser, page, out)
        chart = "methods" if name == "program_methods" else "sweep"
        position = next(i for i, (chart_name, _) in enumerate(dom.charts) if chart_name == chart)
        expect_marks(page.name, dom, chart, dom.table_rows_after.get(position, -1))

    # A processor's history of three invocations: a mark an invocation in
    # the chart of slowed runs, and one a figure in each kernel's.
    history = out / "history"
    shutil.rmtree(history, ignore_errors=True)
    documents = [json.loads(program(stats, "--runs", "10", *short, "--json", "--history", str(history)))
                 for _ in range(3)]
    page = out / "program_history.html"
    program(stats, "history", "--history", str(history), "--format", "html", stdout=page)
    dom = load(browser, page, out)
    expect_marks(page.name, dom, "slowed", 3)
    for kernel in ("short", "long"):
        figures = sum(1 for d in documents if d["kernels"][kernel]["estimated_cycles_per_product"] is not None)
        if figures:
            expect_marks(page.name, dom, "figures " + kernel, figures)
    if not any("3 invocations" in text for text in dom.text):
        fail(page.name, "the page does not say how many invocations it shows")

    # Three files: the second has no clock-stable run of the long kernel
    # (each run's calibrations 5% apart)
    # and a hostile brand, the third's probe floor is 30% over the first's
    # on the same processor (its figures still stand on their own floors,
    # and compare).
    documents = [json.loads(program(stats, "--runs", "10", *short, "--json")) for _ in range(3)]
    long = documents[1]["kernels"]["long"]["runs"]
    long["clock_after"] = [1.05 * before for before in long["clock_before"]]
    for kernel in documents[2]["kernels"].values():
        for leg, ticks in kernel["runs"]["probe_ticks"].items():
            kernel["runs"]["probe_ticks"][leg] = [round(1.3 * t) for t in ticks]
    documents[1]["profile"]["brand"] = HOSTILE_BRAND
    paths = []
    for i, doc in enumerate(documents):
        paths.append(out / f"file{i}.json")
        paths[-1].write_text(json.dumps(doc))
    page = out / "program_compare.html"
    labels = ["--label", HOSTILE_LABEL, "--label", LONG_LABEL, "--label", "file2.json"]
    program(stats, "compare", "--format", "html", *labels, *map(str, paths), stdout=page)
    dom = load(browser, page, out)
    for routine in ("short", "long"):
        expect_marks(page.name, dom, "figures " + routine, 3)
    # The second file's long kernel is missing; a busy core may have left
    # another without a figure of its own.
    missing = sum(1 for i, d in enumerate(documents)
                  if i == 1 or d["kernels"]["long"]["estimated_cycles_per_product"] is None)
    if sum(1 for _, classes, _ in dom.chart("figures long") or [] if "missing" in classes) != missing:
        fail(page.name, f"the long kernel's {missing} missing cells are not marked")
    ratios = expect_marks(page.name, dom, "ratios", 4)
    verdicts = {"no-change", "faster", "slower", "missing"}
    if not all(verdicts & set(classes) for _, classes, _ in ratios):
        fail(page.name, "a ratio is not marked by its verdict")
    # A long label is cut in its middle: each ratio's row still says its routine.
    if not any(text.startswith("long - feature/") and text.endswith("(ci-runner-007)") for text in dom.text):
        fail(page.name, "the long label's ratio row lost its routine or its runner")
    if not any(text.startswith("Against ") for text in dom.text):
        fail(page.name, "no summary line")
    text = "".join(dom.text)
    for hostile in (HOSTILE_LABEL, HOSTILE_BRAND):
        if hostile not in text:
            fail(page.name, f"{hostile!r} does not show as text")


def main():
    stats, golden, out = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    browser = shutil.which("chromium")
    if browser is None:
        sys.exit("check_html_pages: chromium not found; scripts/install-packages.sh test installs it")
    out.mkdir(parents=True, exist_ok=True)
    check_golden(browser, golden, out)
    check_program(browser, stats, out)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(failures)} failures; screenshots in {out}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
