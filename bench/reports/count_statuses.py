"""The same report read by a short standard-library script: decode, split at LF
and blanks, read field 3 as an integer, count by status. Prints its seconds
(the best of RUNS, 20 unless told) and its peak memory.
    count_statuses.py FILE [RUNS]"""
import resource
import sys
import time


def main(path, runs):
    with open(path, "rb") as f:
        data = f.read()
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        counts = {}
        for line in data.decode("utf-8").split("\n")[:-1]:
            status = int(line.split(" ")[2])
            counts[status] = counts.get(status, 0) + 1
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    print("counts:", dict(sorted(counts.items())))
    print("peak MiB: %.0f" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    print("read seconds: %.4f" % best)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20)
