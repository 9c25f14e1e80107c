"""quillfen.intervals over a Dask DataFrame, partition by partition, with
the bits it gives on the whole frame in one process.

A series' window holds its last ten samples, so a partition's intervals
depend on its own rows and on no more than nine samples of each series
before it. Three steps, none of which moves a partition's rows:

1. every partition alone, in parallel: for each of its series the last nine
   samples since the series was last cleared in it, and what its first
   sample needs to decide a clear (its level);
2. merges of those summaries (small: nine rows a series) into, for each
   partition, each series' last nine samples before it: pairs of
   partitions, then pairs of pairs, and so on, so that the longest wait is
   for a number of merges that grows as the logarithm of the partitions';
3. every partition again, in parallel: quillfen.intervals on the partition's
   rows with the last samples before it of each of its series put in front,
   whose results are then dropped.

Dask is imported here only; the rest of the package does not need it.
"""

from __future__ import annotations

import re
from typing import Any, List, Optional

import numpy
import pandas

import quillfen

from ._arrays import real_column, series_codes

__all__ = ["intervals"]

# The window holds ten samples: before a new one, nine of the past are kept.
_KEPT = 9


def intervals(frame: Any, x: str, y: str, series: Optional[str] = None, clear_on_rise: Optional[float] = None) -> Any:
    """The interval of every row of frame, a Dask DataFrame whose partitions
    are in the recording's order, as quillfen.intervals gives it for the
    whole frame in one process.

    x, y and series are column names; the columns take the types and rules
    of quillfen.intervals (series=None makes all rows one series), and so
    does clear_on_rise, which is passed on to it when not None.

    Returns a Dask Series of float64, named "interval", with the frame's
    index and divisions. Nothing is computed until it is; the task graph has
    a few tasks a partition (its summary, fewer than two merges of
    summaries, its intervals) and no shuffle. Run it on workers that are
    processes: quillfen.intervals holds the package's lock while it runs, so
    the threads of one process take turns.
    """
    import dask
    import dask.dataframe

    if not isinstance(frame, dask.dataframe.DataFrame):
        raise TypeError(f"quillfen.dask.intervals(): frame must be a Dask DataFrame, not {type(frame).__name__}")
    names = [x, y] if series is None else [x, y, series]
    for role, name in zip(("x", "y", "series"), names):
        if name not in frame.columns:
            raise KeyError(f"quillfen.dask.intervals(): {role} column {name!r} is not in the frame "
                           f"(columns: {', '.join(map(str, frame.columns))})")
    if clear_on_rise is not None:
        # Refused before anything runs, as quillfen.intervals would refuse it
        # on every partition; a double, as the comparison is of doubles.
        clear_on_rise = quillfen._rise_delta(clear_on_rise, "quillfen.dask.intervals()")

    parts = frame.to_delayed()
    finish = dask.delayed(_partition_intervals, pure=True)
    summaries = [dask.delayed(_summary, pure=True)(part, index, x, y, series, clear_on_rise)
                 for index, part in enumerate(parts)]
    # The merges first: the partitions' intervals wait for them.
    with dask.annotate(priority=1):
        merge = dask.delayed(_merged, pure=True)
        before = _before_each(summaries, lambda earlier, later: merge(earlier, later, clear_on_rise))
    results = [finish(part, index, state, x, y, series, clear_on_rise)
               for index, (part, state) in enumerate(zip(parts, before))]
    meta = pandas.Series([], dtype=numpy.float64, name="interval", index=frame._meta.index)
    return dask.dataframe.from_delayed(results, meta=meta, divisions=frame.divisions, verify_meta=False)


def _codes(keys: Any) -> numpy.ndarray:
    """Each key's series as a dense code from 0, by the package's own rule
    of what is one series (series_codes, which may give codes with gaps, or
    None with the count for keys all of one series)."""
    count, found = series_codes(keys)
    if found is None:
        return numpy.zeros(count, dtype=numpy.intp)
    codes = numpy.asarray(found, dtype=numpy.intp)
    if len(codes) == 0:
        return codes
    taken = numpy.bincount(codes) > 0
    return codes if taken.all() else (numpy.cumsum(taken) - 1)[codes]


def _in_partition(error: Exception, index: int, positions: Optional[numpy.ndarray] = None) -> Exception:
    """The error of quillfen.intervals with the partition it comes from, and
    positions (series[i], x[i], y[i]) counted in that partition: positions[i]
    where the error counted otherwise."""
    text = str(error)
    if positions is not None:
        text = re.sub(r"\b(series|x|y)\[(\d+)\]",
                      lambda m: f"{m.group(1)}[{positions[int(m.group(2))]}]" if int(m.group(2)) < len(positions)
                      else m.group(0), text)
    return type(error)(f"quillfen.dask.intervals(): partition {index} (positions counted in it): "
                       f"{_without_caller(text)}")


def _without_caller(text: str) -> str:
    """A message of quillfen.intervals without its "intervals(): ", which
    quillfen.dask.intervals puts its own name in place of."""
    return text[len("intervals(): "):] if text.startswith("intervals(): ") else text


def _joined(pieces: List[Any]) -> Any:
    """The columns one after the other, with their dtype where they share
    one; otherwise as Python objects, which keep every value as it was (an
    integer beyond 2**53 too), where numpy would find a common dtype. Empty
    columns count for nothing, and a column alone is given as it is."""
    pieces = [p for p in pieces if len(p)] or pieces[:1]
    if len(pieces) == 1:
        return pieces[0]
    if all(isinstance(p.dtype, numpy.dtype) and p.dtype == pieces[0].dtype for p in pieces):
        return numpy.concatenate([numpy.asarray(p) for p in pieces])
    if all(p.dtype == pieces[0].dtype for p in pieces):
        return pandas.concat([pandas.Series(p) for p in pieces], ignore_index=True)
    values: List[Any] = []
    for p in pieces:
        values.extend(pandas.Series(p).tolist())
    joined = numpy.empty(len(values), dtype=object)
    joined[:] = values
    return joined


def _rows(column: pandas.Series, positions: numpy.ndarray) -> pandas.Series:
    return column.iloc[positions].reset_index(drop=True)


def _summary(part: pandas.DataFrame, index: int, x: str, y: str, series: Optional[str],
             delta: Optional[float]) -> dict:
    """What the partition tells the next ones about each of its series, in
    the order of its series codes: one key, the row where it first appears,
    the first level, the number of rows, whether it was cleared after its
    first row, and its last rows since its last clear (at most nine: "g" its
    code, then x, y and level)."""
    n = len(part)
    try:
        levels = real_column(part[y], "y")
        codes = numpy.zeros(n, dtype=numpy.intp) if series is None else _codes(part[series])
    except (TypeError, ValueError) as error:
        raise _in_partition(error, index) from None
    count = int(codes.max()) + 1 if n else 0
    # Radix sort where the codes fit 16 bits: stable, so each series' rows stay in order.
    order = numpy.argsort(codes.astype(numpy.uint16) if count <= 1 << 16 else codes, kind="stable")
    sorted_codes = codes[order]
    positions = numpy.arange(n)
    starts = numpy.flatnonzero(numpy.r_[True, sorted_codes[1:] != sorted_codes[:-1]]) if n else positions
    ends = numpy.r_[starts[1:], n] - 1 if n else positions
    cut = numpy.zeros(n, dtype=bool)
    cut[starts] = True
    if delta is not None:
        ordered_levels = levels[order]
        cut[1:] |= ordered_levels[1:] - ordered_levels[:-1] > delta
    # The row of each series' last cut: its first row, or its last clear.
    last_cut = numpy.maximum.accumulate(numpy.where(cut, positions, 0))[ends] if n else ends
    first_kept = numpy.maximum(last_cut, ends - (_KEPT - 1))
    kept = positions >= first_kept[sorted_codes]
    tail = order[kept]
    keys = (pandas.Series(numpy.zeros(count, dtype=numpy.int8)) if series is None
            else _rows(part[series], order[starts]))
    return {
        "first": index,
        "last": index,
        "keys": keys,
        "first_level": levels[order[starts]],
        "count": ends - starts + 1,
        "cleared": last_cut > starts,
        "rows": pandas.DataFrame({"g": sorted_codes[kept], "x": _rows(part[x], tail), "y": _rows(part[y], tail),
                                  "level": levels[tail]}),
    }


def _merged(earlier: dict, later: dict, delta: Optional[float]) -> dict:
    """The summary of two runs of partitions one after the other, from
    theirs: the same fields as _summary's, "first" and "last" the
    partitions it spans."""
    known = len(earlier["keys"])
    # One numbering of both runs' keys, by the package's own rule of what is one series.
    try:
        codes = _codes(_joined([earlier["keys"], later["keys"]]))
    except (TypeError, ValueError) as error:
        # Positions here count keys, not rows: the message names the keys.
        text = re.sub(r";? at series\[\d+\]", "", str(error))
        raise type(error)(f"quillfen.dask.intervals(): in partitions {earlier['first']} to {later['last']}: "
                          f"{_without_caller(text)}") from None
    earlier_of_code = numpy.full(int(codes.max()) + 1 if len(codes) else 0, -1, dtype=numpy.intp)
    earlier_of_code[codes[:known]] = numpy.arange(known)
    matched = earlier_of_code[codes[known:]]
    both = matched >= 0
    into = matched[both]

    old_rows = earlier["rows"]
    g = old_rows["g"].to_numpy()
    row_ends = numpy.r_[numpy.flatnonzero(g[1:] != g[:-1]), len(g) - 1] if len(g) else numpy.zeros(0, numpy.intp)
    last_level = numpy.full(known, numpy.nan)
    last_level[g[row_ends]] = old_rows["level"].to_numpy()[row_ends]
    # A series of both is cleared in the later run, or by a rise at its first row there.
    clears = later["cleared"][both].copy()
    if delta is not None:
        clears |= later["first_level"][both] - last_level[into] > delta
    # How many of its earlier rows a series keeps: all, where the later run lacks it; none after a
    # clear there; else as many as its later rows leave room for.
    keep = numpy.full(known, _KEPT, dtype=numpy.intp)
    keep[into] = numpy.where(clears, 0, numpy.maximum(_KEPT - later["count"][both], 0))
    from_end = numpy.repeat(row_ends, numpy.diff(numpy.r_[-1, row_ends])) - numpy.arange(len(g))
    staying = old_rows[from_end < keep[g]]

    renumbered = numpy.where(both, matched, numpy.cumsum(~both) - 1 + known)
    incoming = later["rows"].assign(g=renumbered[later["rows"]["g"].to_numpy()])
    rows = pandas.concat([staying, incoming], ignore_index=True)
    # Stable: within a series its earlier rows, then the later ones, each in order.
    rows = rows.iloc[numpy.argsort(rows["g"].to_numpy(), kind="stable")].reset_index(drop=True)

    count = earlier["count"].copy()
    count[into] = numpy.minimum(count[into] + later["count"][both], _KEPT)
    cleared = earlier["cleared"].copy()
    cleared[into] |= clears
    fresh = ~both
    return {
        "first": earlier["first"],
        "last": later["last"],
        "keys": pandas.Series(_joined([earlier["keys"], later["keys"][fresh]])).reset_index(drop=True),
        "first_level": numpy.r_[earlier["first_level"], later["first_level"][fresh]],
        "count": numpy.r_[count, numpy.minimum(later["count"][fresh], _KEPT)],
        "cleared": numpy.r_[cleared, later["cleared"][fresh]],
        "rows": rows,
    }


def _before_each(summaries: List[Any], merge: Any) -> List[Any]:
    """For each summary, the merged summary of all before it (None for the
    first): pairs merged, the same asked of the pairs, and the odd ones
    merged on, so that a partition waits for a number of merges that grows
    as the logarithm of the partitions', not as their number."""
    if len(summaries) == 1:
        return [None]
    pairs = [merge(summaries[i], summaries[i + 1]) for i in range(0, len(summaries) - 1, 2)]
    if len(summaries) % 2:
        pairs.append(summaries[-1])
    before_pairs = _before_each(pairs, merge)
    before = []
    for i, summary in enumerate(summaries):
        ahead = before_pairs[i // 2]
        if i % 2 == 0:
            before.append(ahead)
        else:
            before.append(summaries[i - 1] if ahead is None else merge(ahead, summaries[i - 1]))
    return before


def _partition_intervals(part: pandas.DataFrame, index: int, state: Optional[dict], x: str, y: str,
                         series: Optional[str], delta: Optional[float]) -> pandas.Series:
    """quillfen.intervals on the partition with the earlier rows of each of
    its series (from the state before it) in front, whose results are
    dropped."""
    options = {} if delta is None else {"clear_on_rise": delta}
    if state is None:
        empty = {name: part[name].iloc[:0].reset_index(drop=True) for name in (x, y)}
        state = {"keys": None if series is None else part[series].iloc[:0],
                 "rows": pandas.DataFrame({"g": numpy.zeros(0, dtype=numpy.intp), "x": empty[x], "y": empty[y]})}
    rows = state["rows"]
    keys = None
    if series is not None:
        old_keys = state["keys"]
        try:
            codes = _codes(_joined([old_keys, part[series]]))
        except (TypeError, ValueError) as error:
            raise _in_partition(error, index,
                                numpy.r_[numpy.full(len(old_keys), -1), numpy.arange(len(part))]) from None
        known = len(old_keys)
        present = numpy.zeros(int(codes.max()) + 1 if len(codes) else 0, dtype=bool)
        present[codes[known:]] = True
        rows = rows[present[codes[:known]][rows["g"].to_numpy()]]
        # The codes stand for the keys: one code a series by the same rule, and integers are numbered fast.
        keys = numpy.r_[codes[:known][rows["g"].to_numpy()], codes[known:]]
    extra = len(rows)
    try:
        out = quillfen.intervals(_joined([rows["x"], part[x]]), _joined([rows["y"], part[y]]), keys, **options)
    except (TypeError, ValueError) as error:
        # Positions in the partition: the earlier rows in front passed in their own partitions.
        raise _in_partition(error, index, numpy.r_[numpy.full(extra, -1), numpy.arange(len(part))]) from None
    return pandas.Series(out[extra:], index=part.index, name="interval")
