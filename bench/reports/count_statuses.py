"""The same report read by a short standard-library script: decode, split at LF
and blanks, read field 3 as an integer, count by status. Prints its seconds."""
import sys
import time


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    best = None
    for _ in range(20):
        start = time.perf_counter()
        counts = {}
        for line in data.decode("utf-8").split("\n")[:-1]:
            status = int(line.split(" ")[2])
            counts[status] = counts.get(status, 0) + 1
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    print("counts:", dict(sorted(counts.items())))
    print("read seconds: %.4f" % best)


if __name__ == "__main__":
    main(sys.argv[1])
