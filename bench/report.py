#!/usr/bin/env python3
"""Prints the figures of bench/run with their goals, from the benchmarks' JSON output."""
import json
import os
import platform
import sys
import time

out = sys.argv[1]


def load(name):
    with open(os.path.join(out, name)) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"] if b.get("run_type") != "aggregate"}


def read_kib(name):
    try:
        with open(os.path.join(out, name)) as f:
            return int(f.read().strip().splitlines()[-1])
    except (OSError, ValueError, IndexError):
        return None


device = load("device.json")
core = load("core.json")
gui = load("gui.json")
net = load("net.json")
gui2 = load("gui2.json")
rows = []


def band(table, name, label, low, high):
    """Wall time / line model of one benchmark, checked against low..high (low None: no floor)."""
    goal = f"<= {high:.2f}" if low is None else f"{low:.2f}..{high:.2f}"
    b = table.get(name)
    if b is None or "ratio" not in b:
        rows.append((label, "missing", goal, "FAIL"))
        return
    r = b["ratio"]
    inside = r <= high and (low is None or r >= low)
    # The commands the unit received per operation, beside the ratio.
    commands = f", {b['commands']:.0f} commands" if "commands" in b else ""
    rows.append((label, f"{b['real_time']:.1f} ms, model {b['model_ms']:.1f} ms, ratio {r:.3f}"
                 f"{commands}", goal, "ok" if inside else "MISS"))


def transported(table, name, label, goal, network):
    """(wall time - the transport's time measured in the same run) / line time against the goal,
    beside the raw ratio: on the pty directly its hand-over, which a bare client pays as well
    (the raw ratio is wall / line); across a network the network's time (the raw ratio counts it
    by its set round trips only)."""
    b = table.get(name)
    if b is None or "ratio" not in b or "raw_ratio" not in b:
        rows.append((label, "missing", f"<= {goal:.2f}", "FAIL"))
        return
    r = b["ratio"]
    own = b["real_time"] - b["model_ms"] - b["transport_ms"]
    if network:
        transport = (f"network {b['transport_ms']:.1f} ms: "
                     f"{b['net_read_us']:.0f} us a read, {b['net_write_us']:.0f} us a write; "
                     f"a bare client's own on the pty {b['pty_write_us']:.0f} us a write")
    else:
        transport = (f"the pty's {b['transport_ms']:.1f} ms: "
                     f"{b['pty_read_us']:.0f} us a read, {b['pty_write_us']:.0f} us a write")
    rows.append((label, f"{b['real_time']:.1f} ms, {b['commands']:.0f} commands, ratio {r:.3f} "
                 f"(raw {b['raw_ratio']:.3f}; the tool's own {own:.1f} ms; {transport})",
                 f"<= {goal:.2f}", "ok" if r <= goal else "MISS"))


def direct(table, name, label, goal):
    transported(table, name, label, goal, False)


def net_ratio(table, name, label, goal):
    transported(table, name, label, goal, True)


def own_p95(table, name, label, goal_ms):
    """The 95th percentile of the tool's own time in one operation (wall time less the model)."""
    b = table.get(name)
    if b is None or "p95_own_ms" not in b:
        rows.append((label, "missing", f"<= {goal_ms} ms", "FAIL"))
        return
    p95 = b["p95_own_ms"]
    rows.append((label, f"{p95:.2f} ms", f"<= {goal_ms} ms", "ok" if p95 <= goal_ms else "MISS"))


def ratio(table, name, label, goal):
    band(table, name, label, None, goal)


def micro(table, name, label):
    b = table[name]
    unit = b["time_unit"]
    rows.append((label, f"{b['real_time']:.1f} {unit}", "", ""))
    return b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[unit]


band(device, "SimPagePacing/manual_time", "z9sim pacing: one page read", 0.95, 1.05)
direct(device, "Backup/L:0/manual_time", "backup, L = 0", 1.03)
direct(device, "Backup/L:1/manual_time", "backup, L = 1 ms", 1.03)
direct(device, "Restore/L:0/every_byte:1/iterations:1/manual_time", "restore, every byte (+16 read-backs), L = 0", 1.03)
direct(device, "Restore/L:1/every_byte:1/iterations:1/manual_time", "restore, every byte (+16 read-backs), L = 1 ms", 1.03)
direct(device, "Restore/L:0/every_byte:0/iterations:1/manual_time", "restore, unchanged, L = 0", 1.03)
direct(device, "RestoreAfterConfirmation/iterations:1/manual_time",
      "restore of 512 bytes after the confirmation's 16 reads (+16 verifying)", 1.03)
direct(device, "WriteBackOneValue/L:0/manual_time", "write-back of one value (session)", 1.03)
for scheme, rfc in (("socket", 0), ("rfc2217", 1)):
    for rtt in (0, 20, 100):
        net_ratio(net, f"NetBackup/rfc2217:{rfc}/rtt_ms:{rtt}/iterations:2/manual_time",
              f"backup via {scheme}://, round trip {rtt} ms", 1.03)
for rtt in (0, 20, 100):
    net_ratio(net, f"NetRestore512/rfc2217:0/rtt_ms:{rtt}/iterations:1/manual_time",
          f"restore of 512 bytes via socket://, round trip {rtt} ms", 1.03)
ratio(gui, "DesktopWriteBack/manual_time", "desktop: write-back, event to paint", 1.10)
ratio(gui, "DesktopTabSwitch/manual_time", "desktop: tab switch, event to paint", 1.10)
ratio(gui, "DesktopOverview/iterations:3/manual_time",
      "desktop: job overview (a backup's 16 reads), menu to painted list", 1.03)
ratio(gui2, "DesktopTabSwitch/manual_time", "desktop: tab switch, device-pixel ratio 2", 1.10)
own_p95(gui2, "DesktopTabSwitch/manual_time", "desktop: tab switch at ratio 2, own time p95", 5)
micro(core, "LoadRecordWithRules", "load record + all rules")
micro(core, "FormatEveryRow", "format every row")
micro(core, "LayoutPanelFake/warm_cache:0", "layout, fake measurer, cold cache")
micro(core, "LayoutPanelFake/warm_cache:1", "layout, fake measurer, warm cache")
for zoom in (100, 200):
    full = micro(gui, f"FullRender/zoom:{zoom}", f"full render (offscreen), zoom {zoom} %")
    redraw = micro(gui, f"RedrawAfterOneEdit/zoom:{zoom}", f"redraw after one edit, zoom {zoom} %")
    share = redraw / full
    rows.append((f"redraw / full render, zoom {zoom} %", f"{share:.3f}", "< 0.10",
                 "ok" if share < 0.10 else "MISS"))
micro(gui, "JobSheetsPaint", "job sheets, 14 pages drawn (PDF in memory)")
micro(gui, "JobSheetsPdf", "job sheets, 14 pages saved as PDF")
for name, label, goal in (("tool.rss", "peak RSS z9tool --demo, 14 tabs", 60),
                          ("ctl.rss", "peak RSS z9ctl backup", 8)):
    kib = read_kib(name)
    if kib is None:
        rows.append((label, "not measured", f"<= {goal} MiB", "FAIL"))
    else:
        mib = kib / 1024
        rows.append((label, f"{mib:.1f} MiB", f"<= {goal} MiB", "ok" if mib <= goal else "MISS"))

print(f"\n{time.strftime('%Y-%m-%d')}  {platform.node()}  {os.cpu_count()} cores  "
      f"{platform.processor() or platform.machine()}")
width = max(len(r[0]) for r in rows)
for label, value, goal, verdict in rows:
    print(f"  {label:<{width}}  {value:<48} {goal:<12} {verdict}")
