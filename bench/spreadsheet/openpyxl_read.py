"""Reads every sheet of a workbook with openpyxl in read-only mode, as the
comparison for bench_spreadsheet --read. Run with Debian's /usr/bin/python3."""
import resource
import sys
import time

import openpyxl

start = time.perf_counter()
workbook = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = 0
cells = 0
for sheet in workbook.worksheets:
    for row in sheet.iter_rows(values_only=True):
        rows += 1
        cells += sum(1 for value in row if value is not None)
workbook.close()
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print(f"openpyxl: {rows} rows (heading lines included), {cells} filled cells in {seconds:.3f} s, "
      f"peak memory {peak:.1f} MiB")
print(f"read seconds: {seconds:.3f}")
