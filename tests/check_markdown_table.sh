#!/usr/bin/env bash
# check_markdown_table.sh PROGRAM: renders test64-stats' Markdown tables
# (a run's, and compare's of two runs) to HTML with Python's markdown
# package, as a Markdown viewer does, and fails unless each is one table
# whose every row has the header's cells, each aligned as its header is.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3
[ -x "$python" ] || python=python3

"$program" --runs 12 --warmup 1 --methods shoup --json >"$work/a.json" 2>/dev/null || exit 1
"$program" --runs 12 --warmup 1 --json >"$work/b.json" 2>/dev/null || exit 1
"$program" --runs 12 --warmup 1 --format markdown >"$work/run.md" 2>/dev/null || exit 1
"$program" compare "$work/a.json" "$work/b.json" --label "first | a" --label second --format markdown >"$work/compare.md" || exit 1

status=0
for table in run compare; do
    "$python" - "$work/$table.md" <<'PYTHON' || { echo "$table: the rendered table is not aligned"; status=1; }
import sys
from html.parser import HTMLParser
import markdown

class Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tables, self.rows = 0, []
    def handle_starttag(self, tag, attrs):
        if tag == 'table':
            self.tables += 1
        elif tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.rows[-1].append(dict(attrs).get('style', ''))

html = markdown.markdown(open(sys.argv[1]).read(), extensions=['tables'])
cells = Cells()
cells.feed(html)
header, body = cells.rows[0], cells.rows[1:]
assert cells.tables == 1, html
assert len(header) >= 3 and body, html
assert any('right' in style for style in header), 'no column is aligned to the right'
for row in body:
    assert row == header, f'a row of {len(row)} cells, aligned {row}, under a header of {len(header)}, {header}'
print(f'{sys.argv[1]}: {len(body)} rows of {len(header)} cells, aligned as the header')
PYTHON
done
exit $status
