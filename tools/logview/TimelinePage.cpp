// The timeline page's fixed parts: style and markup before the data blocks, the drawing
// script after them. The script reads the rows of the "calls" block; each row is an
// object {type, lane, lk, name, start, dur, depth, line, exit_line, entry, exit, kind}
// (times in microseconds; type "call", "unpaired-entry", "unpaired-exit", "mark", or the
// kind of a capture's modem row).
#include "tools/logview/HtmlTimelineWriter.h"

namespace LogView {

const char* TimelinePageHead() {
    return R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Timeline</title>
<style>
body{margin:0;font:12px/1.4 sans-serif;background:#f5f5f5;color:#212121}
header{padding:6px 10px;background:#263238;color:#fff;display:flex;flex-wrap:wrap;gap:10px;align-items:center}
header button{font:inherit;padding:0 8px}
.legend i{display:inline-block;width:10px;height:10px;margin:0 3px 0 8px;vertical-align:middle}
#errors{color:#b71c1c;padding:0 10px}
#view{display:block;cursor:grab}
#tip{position:fixed;pointer-events:none;background:#fff;border:1px solid #777;padding:4px 6px;font:11px monospace;white-space:pre;display:none;max-width:95vw;overflow:hidden;box-shadow:0 2px 6px rgba(0,0,0,.3);z-index:2}
#detail{font:11px monospace;white-space:pre-wrap;padding:6px 10px;border-top:1px solid #bbb;min-height:4em;background:#fff}
</style></head><body>
<header><b id="heading">Timeline</b><span id="summary"></span>
<button id="fit" type="button">fit</button><button id="zoom-in" type="button">+</button><button id="zoom-out" type="button">&minus;</button>
<span class="legend"><i style="background:#5c9bd6"></i>call<i style="background:#e53935"></i>unpaired<i style="background:#1565c0"></i>header<i style="background:#ef6c00"></i>queued<i style="background:#c62828"></i>size limit<i style="background:#d81b60"></i>error text</span>
<span class="legend" id="modem-legend" hidden>modem:<i style="background:#8e24aa"></i>AT<i style="background:#6a1b9a"></i>result<i style="background:#1e88e5"></i>frame<i style="background:#43a047"></i>TCF, page<i style="background:#9e9e9e"></i>silence</span>
<span>wheel or +/&minus;: zoom &middot; drag: pan &middot; hover or click: the original lines &middot; #line=N: that line's call</span></header>
<div id="errors"></div>
<canvas id="view"></canvas>
<div id="detail">Click a bar or a mark to see its lines.</div>
<div id="tip"></div>
)PAGE";
}

const char* TimelinePageTail() {
    return R"PAGE(<script>
(function () {
"use strict";
var errors = [];
function report(message) {
  errors.push(String(message));
  document.body.setAttribute("data-errors", errors.join(" | "));
  document.getElementById("errors").textContent = "Script error: " + errors.join(" | ");
}
window.addEventListener("error", function (e) { report(e.message); });

var LABEL = 190, AXIS = 26, MARKS = 16, LEVEL = 15, MAX_LEVELS = 16;
var MARK_COLOURS = {"header": "#1565c0", "queued-start": "#ef6c00", "queued-end": "#ef6c00",
  "queued-dropped": "#ef6c00", "limit": "#c62828", "error": "#d81b60", "unpaired": "#e53935"};
var MODEM_COLOURS = {"at": "#8e24aa", "result": "#6a1b9a", "frame": "#1e88e5", "data": "#43a047",
  "silence": "#9e9e9e", "text": "#757575"};

var rows = JSON.parse(document.getElementById("calls").textContent);
var title = JSON.parse(document.getElementById("title").textContent);
var source = JSON.parse(document.getElementById("time-source").textContent);
document.getElementById("heading").textContent = title;
document.title = title;

var lanes = {}, order = [], first = Infinity, last = -Infinity, calls = 0;
function laneOf(row) {
  var lane = lanes[row.lk];
  if (!lane) {
    lane = lanes[row.lk] = {key: row.lk, label: row.lane, levels: [], marks: []};
    order.push(lane);
  }
  return lane;
}
function isBar(row) {
  return row.type === "call" || (row.type === "unpaired-exit" && row.dur > 0) ||
    (row.type !== "mark" && row.type !== "unpaired-entry" && row.type !== "unpaired-exit");
}
for (var i = 0; i < rows.length; i++) {
  var row = rows[i], lane = laneOf(row);
  row.end = row.start + Math.max(0, row.dur);
  if (row.start < first) first = row.start;
  if (row.end > last) last = row.end;
  if (row.type === "call") calls++;
  if (isBar(row)) {
    var level = Math.min(row.depth, MAX_LEVELS - 1);
    while (lane.levels.length <= level) lane.levels.push([]);
    lane.levels[level].push(row);
  } else {
    lane.marks.push(row);
  }
}
if (!isFinite(first)) { first = 0; last = 1; }
if (last <= first) last = first + 1;
order.sort(function (a, b) { return a.key < b.key ? -1 : a.key > b.key ? 1 : 0; });
function byStart(a, b) { return a.start - b.start; }
order.forEach(function (lane) {
  lane.marks.sort(byStart);
  lane.levels.forEach(function (bars) {
    bars.sort(byStart);
    var reach = -Infinity;
    bars.reach = new Array(bars.length);
    for (var k = 0; k < bars.length; k++) { reach = Math.max(reach, bars[k].end); bars.reach[k] = reach; }
  });
});
if (rows.some(function (r) { return MODEM_COLOURS[r.type]; })) document.getElementById("modem-legend").hidden = false;
document.getElementById("summary").textContent = calls + " calls, " + rows.length + " rows, " +
  order.length + " lanes, time from the " + source;

var canvas = document.getElementById("view"), ctx = canvas.getContext("2d");
var tip = document.getElementById("tip"), detail = document.getElementById("detail");
var PAD = (last - first) * 0.02;
var view = {from: first - PAD, to: last + PAD};
var layout = [];

function laneHeight(lane) { return MARKS + Math.max(1, lane.levels.length) * LEVEL + 6; }
function x(t) { return LABEL + (t - view.from) / (view.to - view.from) * (canvas.clientWidth - LABEL); }
function t(px) { return view.from + (px - LABEL) / (canvas.clientWidth - LABEL) * (view.to - view.from); }
function firstReaching(bars, time) {
  var lo = 0, hi = bars.length;
  while (lo < hi) { var mid = (lo + hi) >> 1; if (bars.reach[mid] < time) lo = mid + 1; else hi = mid; }
  return lo;
}
function trimmed(value) { return String(Number(value.toFixed(3))); }
function duration(us) {
  var size = Math.abs(us);
  if (size >= 1e6) return trimmed(us / 1e6) + " s";
  if (size >= 1e3) return trimmed(us / 1e3) + " ms";
  return trimmed(us) + " \u00b5s";
}
function tickStep(span, width) {
  var raw = span / Math.max(1, width / 110), step = Math.pow(10, Math.floor(Math.log10(raw)));
  if (raw / step > 5) step *= 10; else if (raw / step > 2) step *= 5; else if (raw / step > 1) step *= 2;
  return Math.max(step, 1);
}
function colour(row) {
  if (row.type === "call") return "hsl(" + ((210 + row.depth * 37) % 360) + ",55%,62%)";
  if (row.type.indexOf("unpaired") === 0) return MARK_COLOURS.unpaired;
  return MODEM_COLOURS[row.type] || "#78909c";
}

function resize() {
  var height = AXIS;
  layout = [];
  order.forEach(function (lane) { layout.push({lane: lane, top: height}); height += laneHeight(lane); });
  var ratio = window.devicePixelRatio || 1, width = Math.max(400, document.documentElement.clientWidth);
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
}

function drawAxis(width, height) {
  var step = tickStep(view.to - view.from, width - LABEL);
  ctx.fillStyle = "#eceff1";
  ctx.fillRect(0, 0, width, AXIS);
  ctx.strokeStyle = "#cfd8dc";
  ctx.fillStyle = "#37474f";
  ctx.font = "11px sans-serif";
  for (var tick = Math.ceil((view.from - first) / step) * step + first; tick <= view.to; tick += step) {
    var px = Math.round(x(tick)) + 0.5;
    ctx.beginPath(); ctx.moveTo(px, AXIS - 6); ctx.lineTo(px, height); ctx.stroke();
    ctx.fillText(duration(Math.round(tick - first)), px + 3, 15);
  }
}

// The name, or its last part after "::" when the whole does not fit the bar.
function fitting(name, room) {
  if (ctx.measureText(name).width <= room) return name;
  var cut = name.lastIndexOf("::");
  return cut >= 0 ? name.substring(cut + 2) : name;
}

function drawBars(lane, top, width) {
  ctx.font = "10px sans-serif";
  lane.levels.forEach(function (bars, level) {
    var y = top + MARKS + level * LEVEL, lastPixel = -1;
    for (var k = firstReaching(bars, view.from); k < bars.length && bars[k].start <= view.to; k++) {
      var bar = bars[k], left = Math.max(LABEL, x(bar.start)), right = Math.min(width, x(bar.end));
      if (right - left < 1) { if (Math.floor(left) === lastPixel) continue; right = left + 1; }
      lastPixel = Math.floor(left);
      ctx.fillStyle = colour(bar);
      ctx.fillRect(left, y, right - left, LEVEL - 2);
      // A modem event of no length is named beside its tick while the next one leaves room.
      var room = right - left, next = bars[k + 1];
      if (room <= 40 && bar.type !== "call") {
        room = (next ? Math.min(width, x(next.start)) : width) - left;
        right = left + room;
      }
      if (room > 40) {
        ctx.fillStyle = "#102027";
        ctx.save(); ctx.beginPath(); ctx.rect(left, y, right - left, LEVEL - 2); ctx.clip();
        ctx.fillText(fitting(bar.name, right - left - 6), left + 3, y + 10); ctx.restore();
      }
    }
  });
}

function drawMarks(lane, top) {
  lane.marks.forEach(function (mark) {
    if (mark.start < view.from || mark.start > view.to) return;
    var px = x(mark.start);
    ctx.fillStyle = MARK_COLOURS[mark.kind] || MARK_COLOURS.unpaired;
    ctx.beginPath(); ctx.moveTo(px - 5, top + 2); ctx.lineTo(px + 5, top + 2); ctx.lineTo(px, top + MARKS - 2);
    ctx.closePath(); ctx.fill();
  });
}

function draw() {
  var width = canvas.clientWidth, height = canvas.clientHeight;
  ctx.clearRect(0, 0, width, height);
  drawAxis(width, height);
  layout.forEach(function (entry, n) {
    ctx.fillStyle = n % 2 ? "#ffffff" : "#f0f4f7";
    ctx.fillRect(0, entry.top, width, laneHeight(entry.lane));
    drawMarks(entry.lane, entry.top);
    drawBars(entry.lane, entry.top, width);
    ctx.fillStyle = "#eceff1";
    ctx.fillRect(0, entry.top, LABEL - 4, laneHeight(entry.lane));
    ctx.fillStyle = "#263238";
    ctx.font = "bold 11px sans-serif";
    ctx.fillText(entry.lane.label, 6, entry.top + 13);
  });
}

function hit(px, py) {
  for (var n = 0; n < layout.length; n++) {
    var entry = layout[n], lane = entry.lane, top = entry.top;
    if (py < top || py >= top + laneHeight(lane)) continue;
    if (py < top + MARKS) {
      var best = null, bestDistance = 6;
      lane.marks.forEach(function (mark) {
        var d = Math.abs(x(mark.start) - px);
        if (d < bestDistance) { best = mark; bestDistance = d; }
      });
      return best;
    }
    var bars = lane.levels[Math.floor((py - top - MARKS) / LEVEL)];
    if (!bars) return null;
    var slack = (view.to - view.from) / (canvas.clientWidth - LABEL) * 2, time = t(px), found = null;
    for (var k = firstReaching(bars, time - slack); k < bars.length && bars[k].start <= time + slack; k++) {
      if (bars[k].end >= time - slack) found = bars[k];
    }
    return found;
  }
  return null;
}

function describe(row) {
  var lines = [row.name + "  (" + row.type + (row.kind ? ": " + row.kind : "") + ")"];
  if (row.type !== "mark") lines.push("duration " + duration(row.dur) + ", at +" + duration(row.start - first));
  if (row.entry) lines.push((row.line ? "line " + row.line + ": " : "") + row.entry);
  if (row.exit) lines.push("line " + row.exit_line + ": " + row.exit);
  return lines.join("\n");
}

function zoom(factor, px) {
  var at = t(px), span = (view.to - view.from) * factor;
  span = Math.min(Math.max(span, 1), (last - first) * 4);
  var share = (px - LABEL) / (canvas.clientWidth - LABEL);
  view.from = at - span * share;
  view.to = view.from + span;
  draw();
}

var drag = null;
canvas.addEventListener("wheel", function (e) {
  e.preventDefault();
  var rect = canvas.getBoundingClientRect();
  zoom(Math.exp(e.deltaY * 0.002), Math.max(LABEL, e.clientX - rect.left));
}, {passive: false});
canvas.addEventListener("mousedown", function (e) { drag = {x: e.clientX, from: view.from, to: view.to, moved: false}; });
window.addEventListener("mouseup", function (e) {
  if (drag && !drag.moved) {
    var rect = canvas.getBoundingClientRect(), row = hit(e.clientX - rect.left, e.clientY - rect.top);
    if (row) detail.textContent = describe(row);
  }
  drag = null;
});
window.addEventListener("mousemove", function (e) {
  var rect = canvas.getBoundingClientRect();
  if (drag) {
    var shift = (e.clientX - drag.x) / (canvas.clientWidth - LABEL) * (drag.to - drag.from);
    if (Math.abs(e.clientX - drag.x) > 2) drag.moved = true;
    view.from = drag.from - shift;
    view.to = drag.to - shift;
    draw();
    return;
  }
  var row = hit(e.clientX - rect.left, e.clientY - rect.top);
  if (!row) { tip.style.display = "none"; return; }
  tip.textContent = describe(row);
  tip.style.display = "block";
  tip.style.left = Math.min(e.clientX + 12, window.innerWidth - tip.offsetWidth - 4) + "px";
  tip.style.top = (e.clientY + 14) + "px";
});
document.getElementById("fit").addEventListener("click", function () { view.from = first - PAD; view.to = last + PAD; draw(); });
document.getElementById("zoom-in").addEventListener("click", function () { zoom(0.5, LABEL + (canvas.clientWidth - LABEL) / 2); });
document.getElementById("zoom-out").addEventListener("click", function () { zoom(2, LABEL + (canvas.clientWidth - LABEL) / 2); });
window.addEventListener("resize", function () { resize(); draw(); });

// #line=N (a link to a line of the log) opens with that line's call or mark shown and in view.
function showLinked() {
  var linked = /^#line=(\d+)$/.exec(window.location.hash);
  if (!linked) return;
  var number = Number(linked[1]);
  var row = rows.find(function (r) { return r.line === number || r.exit_line === number; });
  if (!row) { detail.textContent = "Line " + number + " is no call or mark of this page."; return; }
  detail.textContent = describe(row);
  var span = Math.max(row.end - row.start, 1) * 20;
  view.from = row.start - span / 2;
  view.to = row.start + span / 2;
}

resize();
showLinked();
draw();
document.body.setAttribute("data-ready-ms", String(Math.round(performance.now())));
})();
</script>
</body></html>
)PAGE";
}

}  // namespace LogView
