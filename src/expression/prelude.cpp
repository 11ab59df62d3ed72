#include "expression/prelude.h"

namespace brix {

// The expression API in JavaScript, over the engine's natives:
//   __v(property, compFrame, keyframedOnly)  a property's value
//   __keyTimes(property)                     {t: [compFrame...], m: moving}
//   __keyValue(property, k)                  the keyframed value at key k
//   __now(markTime)                          the running evaluation's frame
//   __layer(comp, nameOrIndex)               a layer handle or -1
//   __layerInfo(layer)                       name, timing, parent, transform
//   __items(layer, groupPath)                content items with their properties
//   __effects(layer)                         effects tree with property ids
//   __comp(name), __compInfo(comp)           compositions
//   __toComp(layer, frame, x, y, inverse)    layer space to composition space
//   __where(slot)                            where a script's property sits
//   __prop(property, self, group, index)     a property as scripts see it
//   __protos(array, number, shape)           what property values inherit from
// The natives are taken into this closure and removed from the global
// object; scripts see only the API. Everything random is seeded from the
// property and the frame, so a frame always gives the same picture.
const char kExpressionPrelude[] = R"JS(
var $bm_rt;
(function (G) {
var V = __v, KEYTIMES = __keyTimes, KEYVALUE = __keyValue, NOW = __now, LAYER = __layer, LINFO = __layerInfo, ITEMS = __items,
    EFFECTS = __effects, PROP = __prop, PROTOS = __protos, COMP = __comp, CINFO = __compInfo, TOCOMP = __toComp, WHERE = __where, FPS = __fps;
['__v', '__keyTimes', '__keyValue', '__now', '__layer', '__layerInfo', '__items', '__effects', '__comp', '__compInfo',
 '__toComp', '__where', '__prop', '__protos', '__fps', 'Duktape', 'Date'].forEach(function (n) { delete G[n]; });

if (!Math.imul) Math.imul = function (a, b) {
    var ah = (a >>> 16) & 0xffff, al = a & 0xffff, bh = (b >>> 16) & 0xffff, bl = b & 0xffff;
    return (al * bl + (((ah * bl + al * bh) << 16) >>> 0)) | 0;
};
var cur = null;
var isArr = Array.isArray, protoOf = Object.getPrototypeOf, ArrayProto = Array.prototype;
// Arrays and numbers as the engine hands them out (property values included)
// are told by their prototype, before the general checks.
var arrayProto, numberProto;
function plain(x) {
    if (typeof x !== 'object' || x === null) return x;
    var p = protoOf(x);
    if (p === numberProto) return x.valueOf();
    if ((p === ArrayProto || p === arrayProto) && isArr(x)) return plainArray(x);
    if (x instanceof Number || x instanceof Boolean || x instanceof String) return x.valueOf();
    if (isArr(x)) return plainArray(x);
    return x;
}
function plainArray(x) {
    var r = [];
    for (var i = 0; i < x.length; ++i) { var e = x[i]; r[i] = typeof e !== 'object' || e === null ? e : plain(e); }
    return r;
}
// An operand only read: an array of plain values is its own plain copy.
function isPlainArray(x) {
    var p = protoOf(x);
    if ((p !== ArrayProto && p !== arrayProto) || !isArr(x)) return false;
    for (var i = 0, n = x.length; i < n; ++i) { var e = x[i]; if (typeof e === 'object' && e !== null) return false; }
    return true;
}
function flat(x) { return typeof x !== 'object' || x === null || isPlainArray(x) ? x : plain(x); }
// A list of points only read: plain arrays (or plain values) in an array.
function flatPoints(x) {
    if (typeof x !== 'object' || x === null) return x;
    var p = protoOf(x);
    if ((p !== ArrayProto && p !== arrayProto) || !isArr(x)) return plain(x);
    for (var i = 0, n = x.length; i < n; ++i) {
        var e = x[i];
        if (typeof e === 'object' && e !== null && !isPlainArray(e)) return plain(x);
    }
    return x;
}
function num(x) { return typeof x === 'boolean' ? (x ? 1 : 0) : x; }

// Arithmetic as the exporters write it: arrays element by element, an array
// and a number meet on the first element (sum, sub) or on all (mul, div).
function sum(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a + b;
    a = flat(a); b = flat(b);
    var ta = isArr(a), tb = isArr(b);
    if (!ta && !tb) return (typeof a === 'string' || typeof b === 'string') ? a + b : num(a) + num(b);
    if (ta && !tb) { a = plainArray(a); a[0] = a[0] + num(b); return a; }
    if (!ta && tb) { b = plainArray(b); b[0] = num(a) + b[0]; return b; }
    var n = Math.max(a.length, b.length), r = [];
    for (var i = 0; i < n; ++i) r.push((i < a.length ? a[i] : 0) + (i < b.length ? b[i] : 0));
    return r;
}
function sub(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a - b;
    a = flat(a); b = flat(b);
    var ta = isArr(a), tb = isArr(b);
    if (!ta && !tb) return num(a) - num(b);
    if (ta && !tb) { a = plainArray(a); a[0] = a[0] - num(b); return a; }
    if (!ta && tb) { b = plainArray(b); for (var k = 0; k < b.length; ++k) b[k] = -b[k]; b[0] = num(a) + b[0]; return b; }
    var n = Math.max(a.length, b.length), r = [];
    for (var i = 0; i < n; ++i) r.push((i < a.length ? a[i] : 0) - (i < b.length ? b[i] : 0));
    return r;
}
function mul(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a * b;
    a = flat(a); b = flat(b);
    var ta = isArr(a), tb = isArr(b), r = [], i;
    if (!ta && !tb) return num(a) * num(b);
    if (ta && !tb) { for (i = 0; i < a.length; ++i) r.push(a[i] * num(b)); return r; }
    if (!ta && tb) { for (i = 0; i < b.length; ++i) r.push(num(a) * b[i]); return r; }
    var n = Math.min(a.length, b.length);
    for (i = 0; i < n; ++i) r.push(a[i] * b[i]);
    return r;
}
function div(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a / b;
    a = flat(a); b = flat(b);
    var ta = isArr(a), tb = isArr(b), r = [], i;
    if (!ta && !tb) return num(a) / num(b);
    if (ta && !tb) { for (i = 0; i < a.length; ++i) r.push(a[i] / num(b)); return r; }
    if (!ta && tb) { for (i = 0; i < b.length; ++i) r.push(num(a) / b[i]); return r; }
    var n = Math.min(a.length, b.length);
    for (i = 0; i < n; ++i) r.push(a[i] / b[i]);
    return r;
}
function mod(a, b) {
    a = flat(a); b = flat(b);
    if (isArr(a)) { var r = []; for (var i = 0; i < a.length; ++i) r.push(a[i] % num(b)); return r; }
    return num(a) % num(b);
}
function neg(a) { a = plain(a); return isArr(a) ? a.map(function (x) { return -x; }) : -num(a); }

function clamp(v, lo, hi) {
    v = flat(v); lo = flat(lo); hi = flat(hi);
    if (isArr(v)) {
        var r = [];
        for (var i = 0; i < v.length; ++i)
            r.push(Math.min(Math.max(v[i], isArr(lo) ? lo[i] : lo), isArr(hi) ? hi[i] : hi));
        return r;
    }
    return Math.min(Math.max(v, lo), hi);
}
function dot(a, b) { a = flat(a); b = flat(b); var s = 0; for (var i = 0; i < Math.min(a.length, b.length); ++i) s += a[i] * b[i]; return s; }
function cross(a, b) {
    a = flat(a); b = flat(b);
    var a2 = a[2] || 0, b2 = b[2] || 0;
    return [a[1] * b2 - a2 * b[1], a2 * b[0] - a[0] * b2, a[0] * b[1] - a[1] * b[0]];
}
function length(a, b) {
    a = flat(a);
    if (b !== void 0) a = sub(a, flat(b));
    if (!isArr(a)) return Math.abs(a);
    var s = 0; for (var i = 0; i < a.length; ++i) s += a[i] * a[i];
    return Math.sqrt(s);
}
function normalize(a) { var l = length(a); return l === 0 ? plain(a) : div(a, l); }

// Interpolation: (t, tMin, tMax, v1, v2) or (t, v1, v2) over 0..1.
function cubicEase(x1, y1, x2, y2, x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    var lo = 0, hi = 1, t = x;
    for (var i = 0; i < 30; ++i) {
        var u = 1 - t, bx = 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t;
        if (Math.abs(bx - x) < 1e-7) break;
        if (bx < x) lo = t; else hi = t;
        t = (lo + hi) / 2;
    }
    var w = 1 - t;
    return 3 * w * w * t * y1 + 3 * w * t * t * y2 + t * t * t;
}
function interp(curve, args) {
    var t = num(plain(args[0])), tMin = 0, tMax = 1, v1, v2;
    if (args.length <= 3) { v1 = args[1]; v2 = args[2]; }
    else { tMin = plain(args[1]); tMax = plain(args[2]); v1 = args[3]; v2 = args[4]; }
    v1 = plain(v1); v2 = plain(v2);
    if (tMin > tMax) { var s = tMin; tMin = tMax; tMax = s; s = v1; v1 = v2; v2 = s; }
    var p = tMax === tMin ? (t >= tMax ? 1 : 0) : (t - tMin) / (tMax - tMin);
    p = curve(Math.min(1, Math.max(0, p)));
    return sum(v1, mul(sub(v2, v1), p));
}
// The curves are made once: a function made in a call is made at every call.
function linearCurve(p) { return p; }
function easeCurve(p) { return cubicEase(0.333, 0, 0.667, 1, p); }
function easeInCurve(p) { return cubicEase(0.333, 0, 1, 1, p); }
function easeOutCurve(p) { return cubicEase(0, 0, 0.667, 1, p); }
function linear() { return interp(linearCurve, arguments); }
function ease() { return interp(easeCurve, arguments); }
function easeIn() { return interp(easeInCurve, arguments); }
function easeOut() { return interp(easeOutCurve, arguments); }

// Deterministic randomness: a small generator seeded from the property, the
// seed and (unless timeless) the frame.
// The generator's state belongs to the running evaluation (unseeded, seed 0,
// not timeless until set).
var idle = {};
function rngOf() { return cur || idle; }
function hash(a, b, c) {
    var h = 2166136261;
    var parts = [a | 0, b | 0, c | 0];
    for (var i = 0; i < 3; ++i) { h ^= parts[i]; h = Math.imul(h, 16777619); h ^= h >>> 13; }
    return h >>> 0;
}
// Seeding reads the frame only when something random is drawn.
function reseed() { rngOf().seeded = false; }
function seedNow() {
    var s = rngOf();
    s.seeded = true;
    s.rng = hash(cur ? cur.slot : 0, s.userSeed, s.timeless ? 0 : Math.floor((cur ? NOW(true) : 0) * 16)) || 1;
}
function rand() {
    var s = rngOf();
    if (!s.seeded) seedNow();
    s.rng = (s.rng + 0x6D2B79F5) | 0;
    var t = s.rng;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function seedRandom(seed, isTimeless) {
    var s = rngOf();
    s.userSeed = (typeof seed === 'number' ? seed : num(plain(seed))) | 0; s.timeless = !!isTimeless; reseed();
}
function randomIn(lo, hi) {
    lo = plain(lo); hi = plain(hi);
    if (isArr(lo) || isArr(hi)) {
        var n = Math.max(isArr(lo) ? lo.length : 0, isArr(hi) ? hi.length : 0), r = [];
        for (var i = 0; i < n; ++i) {
            var a = isArr(lo) ? lo[i] : lo, b = isArr(hi) ? hi[i] : hi;
            r.push(a + rand() * (b - a));
        }
        return r;
    }
    return lo + rand() * (hi - lo);
}
function random(a, b) {
    if (a === void 0) return rand();
    if (b === void 0) return randomIn(isArr(plain(a)) ? plain(a).map(function () { return 0; }) : 0, a);
    return randomIn(a, b);
}
function gaussRandom(a, b) {
    var u = 1 - rand(), v = rand();
    var g = Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
    var p = Math.min(1, Math.max(0, 0.5 + g / 6));
    if (a === void 0) return p;
    if (b === void 0) return mul(a, p);
    return sum(a, mul(sub(b, a), p));
}
Math.random = rand;

// Smooth noise for wiggle: values at whole steps, blended with a smooth
// step, several octaves.
function noise1(seed, x) {
    var i = Math.floor(x), f = x - i;
    var a = hash(seed, i, 7) / 4294967296 * 2 - 1, b = hash(seed, i + 1, 7) / 4294967296 * 2 - 1;
    var s = f * f * (3 - 2 * f);
    return a + (b - a) * s;
}
function wiggleOf(p, freq, amp, octaves, ampMult, t) {
    freq = (typeof freq === 'number' ? freq : num(plain(freq))); amp = (typeof amp === 'number' ? amp : num(plain(amp)));
    octaves = octaves === void 0 ? 1 : Math.max(1, Math.min(10, (typeof octaves === 'number' ? octaves : num(plain(octaves))) | 0));
    ampMult = ampMult === void 0 ? 0.5 : (typeof ampMult === 'number' ? ampMult : num(plain(ampMult)));
    var tt = t === void 0 ? NOW(true) / FPS : (typeof t === 'number' ? t : num(plain(t)));
    var base = plain(t === void 0 ? p.value : p.valueAtTime(tt));
    function offset(dim) {
        var s = 0, a = 1, f = freq;
        for (var o = 0; o < octaves; ++o) { s += a * noise1(hash(p.__id, dim, o), tt * f); a *= ampMult; f *= 2; }
        return s * amp;
    }
    if (isArr(base)) { var r = []; for (var i = 0; i < base.length; ++i) r.push(base[i] + offset(i)); return r; }
    return base + offset(0);
}

// The key times of a property, kept: they never change. Reading the times of
// keys that move makes the script change with time.
var keyTimesOf = [];
function keyTimes(id) {
    var k = keyTimesOf[id];
    if (!k) k = keyTimesOf[id] = KEYTIMES(id);
    else if (k.m) NOW(true);
    return k.t;
}

// A property's keyframed value at a composition frame.
function keyedAt(p, f) { return V(p.__id, f, true); }

// Loops over keyframes: after the last (loopOut) or before the first
// (loopIn) the keyframed motion repeats, bounces, accumulates or goes on.
function loopOf(p, out, type, count) {
    type = String(type === void 0 ? 'cycle' : type).toLowerCase();
    count = (typeof count === 'number' ? count : num(plain(count))) | 0;
    var keys = keyTimes(p.__id), now = NOW(true);
    if (keys.length < 2) return p.value;
    var first = 0, last = keys.length - 1;
    if (out && count > 0 && count < keys.length) first = last - count;
    if (!out && count > 0 && count < keys.length) last = count;
    var t0 = keys[first], t1 = keys[last], span = t1 - t0;
    if (out ? now <= t1 : now >= t0) return p.value;
    if (span <= 0) return p.value;
    if (type === 'continue') {
        var edge = out ? t1 : t0, d = 0.1, v = keyedAt(p, edge), w = keyedAt(p, out ? edge - d : edge + d);
        var slope = div(sub(v, w), out ? d : -d);
        return sum(v, mul(slope, now - edge));
    }
    var passed = out ? now - t0 : t1 - now, cycles = Math.floor(passed / span), into = passed - cycles * span;
    var f;
    if (type === 'pingpong') {
        var forward = cycles % 2 === 0;
        f = out ? (forward ? t0 + into : t1 - into) : (forward ? t1 - into : t0 + into);
    } else {
        f = out ? t0 + into : t1 - into;
    }
    var r = keyedAt(p, f);
    if (type === 'offset') {
        var delta = sub(keyedAt(p, t1), keyedAt(p, t0));
        r = out ? sum(r, mul(delta, cycles)) : sub(r, mul(delta, cycles));
    }
    return r;
}

// A property as scripts see it: its value (an array or a number object)
// carrying the property's methods.
var propProto = {
    valueAtTime: function (t) { return V(this.__id, (typeof t === 'number' ? t : num(plain(t))) * FPS, this.__self); },
    velocityAtTime: function (t) {
        var f = (typeof t === 'number' ? t : num(plain(t))) * FPS, d = 0.1;
        return div(sub(V(this.__id, f + d, this.__self), V(this.__id, f, this.__self)), d / FPS);
    },
    speedAtTime: function (t) { return length(this.velocityAtTime(t)); },
    key: function (n) {
        var keys = keyTimes(this.__id), k = ((typeof n === 'number' ? n : num(plain(n))) | 0) - 1;
        if (!(k >= 0 && k < keys.length)) throw new RangeError('no key ' + n);
        return { time: keys[k] / FPS, value: KEYVALUE(this.__id, k), index: n };
    },
    nearestKey: function (t) {
        var keys = keyTimes(this.__id), f = (typeof t === 'number' ? t : num(plain(t))) * FPS, best = -1, d = Infinity;
        for (var i = 0; i < keys.length; ++i) if (Math.abs(keys[i] - f) < d) { d = Math.abs(keys[i] - f); best = i; }
        if (best < 0) throw new RangeError('no keys');
        return { time: keys[best] / FPS, value: KEYVALUE(this.__id, best), index: best + 1 };
    },
    loopOut: function (type, n) { return loopOf(this, true, type, n); },
    loopIn: function (type, n) { return loopOf(this, false, type, n); },
    loopOutDuration: function (type) { return loopOf(this, true, type, 0); },
    loopInDuration: function (type) { return loopOf(this, false, type, 0); },
    wiggle: function (f, a, o, m, t) { return wiggleOf(this, f, a, o, m, t); },
    smooth: function () { return plain(this.value); },
    temporalWiggle: function (f, a, o, m, t) { return wiggleOf(this, f, a, o, m, t); },
    propertyGroup: function (n) { return groupAbove(this.__group, n); }
};
// The group n levels up from a property whose own group is `g`.
function groupAbove(g, n) {
    n = n === void 0 ? 1 : (typeof n === 'number' ? n : num(plain(n)));
    if (!g || n < 1) return void 0;
    return n === 1 ? g : (g.propertyGroup ? g.propertyGroup(n - 1) : void 0);
}
function defineGetters(o) {
    Object.defineProperty(o, 'value', { get: function () { return V(this.__id, NOW(false), this.__self); } });
    Object.defineProperty(o, 'numKeys', { get: function () { return keyTimes(this.__id).length; } });
    Object.defineProperty(o, 'velocity', { get: function () { return this.velocityAtTime(NOW(true) / FPS); } });
    Object.defineProperty(o, 'speed', { get: function () { return length(this.velocity); } });
}
arrayProto = Object.create(Array.prototype); numberProto = Object.create(Number.prototype);
var shapeProto = {};
[arrayProto, numberProto, shapeProto].forEach(function (pr) {
    for (var k in propProto) pr[k] = propProto[k];
    defineGetters(pr);
});

function vertexList(list, mapper) { return list.map(function (p) { return mapper(p); }); }
PROTOS(arrayProto, numberProto, shapeProto);
shapeProto.points = function () { return this.v.map(function (p) { return p.slice(0); }); };
shapeProto.inTangents = function () { return this.i.map(function (p) { return p.slice(0); }); };
shapeProto.outTangents = function () { return this.o.map(function (p) { return p.slice(0); }); };
shapeProto.isClosed = function () { return this.c; };
function segments(s) {
    var segs = [], n = s.v.length, m = s.c ? n : n - 1;
    for (var k = 0; k < m; ++k) {
        var a = s.v[k], b = s.v[(k + 1) % n];
        segs.push([a, [a[0] + s.o[k][0], a[1] + s.o[k][1]], [b[0] + s.i[(k + 1) % n][0], b[1] + s.i[(k + 1) % n][1]], b]);
    }
    return segs;
}
function bez(s, t) {
    var u = 1 - t;
    return [u * u * u * s[0][0] + 3 * u * u * t * s[1][0] + 3 * u * t * t * s[2][0] + t * t * t * s[3][0],
            u * u * u * s[0][1] + 3 * u * u * t * s[1][1] + 3 * u * t * t * s[2][1] + t * t * t * s[3][1]];
}
// A point at a fraction of the outline's length, and the direction there.
function onPath(s, pct) {
    var segs = segments(s), pts = [], lens = [0], total = 0;
    for (var k = 0; k < segs.length; ++k)
        for (var j = (k === 0 ? 0 : 1); j <= 16; ++j) {
            var p = bez(segs[k], j / 16);
            if (pts.length) { total += length(sub(p, pts[pts.length - 1])); lens.push(total); }
            pts.push(p);
        }
    if (pts.length < 2) return [pts[0] || [0, 0], [1, 0]];
    var target = Math.min(1, Math.max(0, (typeof pct === 'number' ? pct : num(plain(pct))))) * total;
    for (var i = 1; i < pts.length; ++i)
        if (lens[i] >= target || i === pts.length - 1) {
            var d = lens[i] - lens[i - 1], f = d > 0 ? (target - lens[i - 1]) / d : 0;
            var dir = normalize(sub(pts[i], pts[i - 1]));
            return [sum(pts[i - 1], mul(sub(pts[i], pts[i - 1]), f)), isArr(dir) ? dir : [1, 0]];
        }
}
shapeProto.pointOnPath = function (p) { return onPath(this, p === void 0 ? 0.5 : p)[0]; };
shapeProto.tangentOnPath = function (p) { return onPath(this, p === void 0 ? 0.5 : p)[1]; };
shapeProto.normalOnPath = function (p) { var t = onPath(this, p === void 0 ? 0.5 : p)[1]; return [t[1], -t[0]]; };
function createPath(points, inT, outT, closed) {
    var s = Object.create(shapeProto);
    s.v = plain(points); s.i = inT ? plain(inT) : s.v.map(function () { return [0, 0]; });
    s.o = outT ? plain(outT) : s.v.map(function () { return [0, 0]; });
    s.c = closed === void 0 ? true : !!closed;
    return s;
}

function prop(id, self, group, index) {
    if (id === void 0 || id < 0) return void 0;
    return PROP(id, self, group, index);
}

// Callable groups: g(name or index) as well as g.name.
function setName(f, n) { try { Object.defineProperty(f, 'name', { value: n, configurable: true }); } catch (e) {} }
function matchName(n, names) { for (var i = 0; i < names.length; ++i) if (n === names[i]) return true; return false; }

var transformNames = {
    anchorPoint: ['ADBE Anchor Point', 'ADBE Vector Anchor', 'Anchor Point', 'anchorPoint'],
    position: ['ADBE Position', 'ADBE Vector Position', 'Position', 'position'],
    scale: ['ADBE Scale', 'ADBE Vector Scale', 'Scale', 'scale'],
    skew: ['ADBE Vector Skew', 'Skew', 'skew'],
    skewAxis: ['ADBE Vector Skew Axis', 'Skew Axis', 'skewAxis'],
    rotation: ['ADBE Rotate Z', 'ADBE Vector Rotation', 'Rotation', 'rotation'],
    opacity: ['ADBE Opacity', 'ADBE Vector Group Opacity', 'Opacity', 'opacity'],
    xPosition: ['ADBE Position_0', 'X Position', 'xPosition'],
    yPosition: ['ADBE Position_1', 'Y Position', 'yPosition']
};
// Properties by their position in their group, as the authoring tool
// numbers them: a layer's transform, a group's transform, content items.
var propertyIndices = {
    ks: { anchorPoint: 1, position: 2, xPosition: 3, yPosition: 4, scale: 6, rotation: 10, opacity: 11 },
    tr: { anchorPoint: 1, position: 2, scale: 3, skew: 4, skewAxis: 5, rotation: 6, opacity: 7 },
    el: { size: 2, position: 3 },
    rc: { size: 2, position: 3, roundness: 4 },
    sr: { points: 3, position: 4, rotation: 5, innerRadius: 6, outerRadius: 7, innerRoundness: 8, outerRoundness: 9 },
    fl: { color: 4, opacity: 5 },
    st: { color: 3, opacity: 4, strokeWidth: 5 },
    gf: { startPoint: 5, endPoint: 6, opacity: 10 },
    gs: { startPoint: 4, endPoint: 5, opacity: 9, strokeWidth: 10 },
    tm: { start: 1, end: 2, offset: 3 },
    rp: { copies: 1, offset: 2 },
    rd: { radius: 1 },
    sh: { path: 2 }
};
// A property of a group by name, match name or position.
function member(g, props, names, indices, n) {
    if (typeof n === 'object' && n !== null) n = plain(n);
    for (var k in props) {
        if (props[k] === void 0) continue;
        if (typeof n === 'number' ? indices[k] === n : matchName(n, names[k] || [k])) return g[k];
    }
    return void 0;
}
function transformGroup(props, parentGroup, indices) {
    var g = function (n) { return member(g, props, transformNames, indices, n); };
    Object.keys(transformNames).forEach(function (k) {
        if (props[k] === void 0) return;
        Object.defineProperty(g, k, { get: function () { return prop(props[k], false, g, indices[k]); } });
    });
    g.propertyGroup = function (n) { return groupAbove(parentGroup, n); };
    return g;
}

var itemNames = {
    color: ['ADBE Vector Fill Color', 'ADBE Vector Stroke Color', 'Color', 'color'],
    opacity: ['ADBE Vector Fill Opacity', 'ADBE Vector Stroke Opacity', 'Opacity', 'opacity'],
    strokeWidth: ['ADBE Vector Stroke Width', 'Stroke Width', 'strokeWidth'],
    size: ['ADBE Vector Rect Size', 'ADBE Vector Ellipse Size', 'Size', 'size'],
    position: ['ADBE Vector Rect Position', 'ADBE Vector Ellipse Position', 'ADBE Vector Star Position', 'Position', 'position'],
    roundness: ['ADBE Vector Rect Roundness', 'Roundness', 'roundness'],
    path: ['ADBE Vector Shape', 'Path', 'path', 'Shape', 'shape'],
    start: ['ADBE Vector Trim Start', 'Start', 'start'],
    end: ['ADBE Vector Trim End', 'End', 'end'],
    offset: ['ADBE Vector Trim Offset', 'Offset', 'offset'],
    copies: ['ADBE Vector Repeater Copies', 'Copies', 'copies'],
    points: ['ADBE Vector Star Points', 'Points', 'points'],
    rotation: ['ADBE Vector Star Rotation', 'Rotation', 'rotation'],
    innerRadius: ['ADBE Vector Star Inner Radius', 'Inner Radius', 'innerRadius'],
    outerRadius: ['ADBE Vector Star Outer Radius', 'Outer Radius', 'outerRadius'],
    innerRoundness: ['ADBE Vector Star Inner Roundess', 'Inner Roundness', 'innerRoundness'],
    outerRoundness: ['ADBE Vector Star Outer Roundess', 'Outer Roundness', 'outerRoundness'],
    radius: ['ADBE Vector RoundCorner Radius', 'Radius', 'radius'],
    startPoint: ['ADBE Vector Grad Start Pt', 'Start Point', 'startPoint'],
    endPoint: ['ADBE Vector Grad End Pt', 'End Point', 'endPoint']
};

// The first entry of a list (content items or effects, which never change)
// with the name (or match name), -1 for none; found once per list and name.
function indexByName(list, n, matchNames) {
    var key = matchNames ? '__foundAny' : '__found';
    var found = typeof n === 'string' ? list[key] || (list[key] = Object.create(null)) : null;
    if (found && n in found) return found[n];
    var hit = -1;
    for (var i = 0; i < list.length; ++i) if (list[i].name === n || (matchNames && list[i].mn === n)) { hit = i; break; }
    if (found) found[n] = hit;
    return hit;
}
// The contents of a layer or group: items by name or 1-based index.
function contents(layer, path, owner) {
    var items = null;
    function list() { if (!items) items = ITEMS(layer, path); return items; }
    var made = {};
    function item(k) {
        if (made[k]) return made[k];
        var it = list()[k];
        return (made[k] = it.ty === 'gr' ? group(layer, path.concat([k]), it, c) : leaf(it, c));
    }
    var c = function (n) {
        if (typeof n === 'object' && n !== null) n = plain(n);
        var l = list();
        if (typeof n === 'number') return (n >= 1 && n <= l.length) ? item(n - 1) : void 0;
        var i = indexByName(l, n, false);
        if (i >= 0) return item(i);
        // Deeper groups, for names exported without their group.
        for (var j = 0; j < l.length; ++j)
            if (l[j].ty === 'gr') { var r = item(j).content(n); if (r !== void 0) return r; }
        return void 0;
    };
    c.content = c;
    c.numProperties = function () { return list().length; };
    c.propertyGroup = function (n) { return groupAbove(owner, n); };
    return c;
}
function group(layer, path, info, parentContents) {
    var inner = null, tr = null;
    var g = function (n) {
        if (typeof n === 'object' && n !== null) n = plain(n);
        if (n === 'ADBE Vectors Group' || n === 'Contents' || n === 2) return g.content;
        if (n === 'ADBE Vector Transform Group' || n === 'Transform' || n === 3) return g.transform;
        return g.content(n);
    };
    Object.defineProperty(g, 'content', { get: function () { if (!inner) inner = contents(layer, path, g); return inner; } });
    Object.defineProperty(g, 'transform', {
        get: function () { if (!tr) tr = transformGroup(info.props, g, propertyIndices.tr); return tr; }
    });
    g._name = info.name; g.propertyIndex = info.propertyIndex;
    setName(g, info.name);
    g.propertyGroup = function (n) { return groupAbove(parentContents, n); };
    return g;
}
function leaf(info, parentContents) {
    var indices = propertyIndices[info.ty] || {};
    var g = function (n) { return member(g, info.props, itemNames, indices, n); };
    Object.keys(info.props).forEach(function (k) {
        Object.defineProperty(g, k, { get: function () { return prop(info.props[k], false, g, indices[k]); } });
    });
    g._name = info.name; g.propertyIndex = info.propertyIndex;
    Object.defineProperty(g, '__indices', { value: indices });
    setName(g, info.name);
    g.propertyGroup = function (n) { return groupAbove(parentContents, n); };
    return g;
}

// Effects: effect(name or index)(parameter name, match name or index). A
// layer parameter gives the layer it names (null for none).
function effectGroup(list, comp, owner) {
    var made = [];
    function one(k) {
        if (made[k]) return made[k];
        var e = list[k], ch = e.children || [];
        var f = function (n) {
            if (typeof n === 'object' && n !== null) n = plain(n);
            var hit = typeof n === 'number' ? n - 1 : indexByName(ch, n, true);
            var c = ch[hit];
            if (!c) return void 0;
            if (c.children) return effectGroup([c], comp, f)(1);
            if (c.ty === 10) {
                var target = LAYER(comp, num(plain(V(c.id, NOW(false), false))));
                return target < 0 ? null : layerObject(target);
            }
            return prop(c.id, false, f, hit + 1);
        };
        setName(f, e.name);
        f.active = true;
        f.propertyIndex = k + 1;
        f.numProperties = (e.children || []).length;
        f.propertyGroup = function (n) { return groupAbove(g, n); };
        return (made[k] = f);
    }
    var g = function (n) {
        if (typeof n === 'object' && n !== null) n = plain(n);
        if (typeof n === 'number') return (n >= 1 && n <= list.length) ? one(n - 1) : void 0;
        var i = indexByName(list, n, true);
        return i >= 0 ? one(i) : void 0;
    };
    g.numProperties = list.length;
    g.propertyGroup = function (n) { return groupAbove(owner, n); };
    return g;
}

var layers = {};
// Made once per layer; the functions a layer object holds are declared in
// its maker, which only runs then.
function layerObject(h) {
    if (h < 0) return void 0;
    return layers[h] || makeLayerObject(h);
}
function makeLayerObject(h) {
    var info = LINFO(h), c = null, tr = null, ef = null;
    var L = function (n) {
        if (typeof n === 'object' && n !== null) n = plain(n);
        if (n === 'ADBE Root Vectors Group' || n === 'Contents' || n === 2) return L.content;
        if (n === 'ADBE Transform Group' || n === 'Transform' || n === 'transform') return L.transform;
        if (n === 'ADBE Effect Parade' || n === 'Effects' || n === 'effects' || n === 4) return L.effect;
        return L.effect(n);
    };
    layers[h] = L;
    Object.defineProperty(L, 'content', { get: function () { if (!c) c = contents(h, [], L); return c; } });
    Object.defineProperty(L, 'transform', {
        get: function () { if (!tr) tr = transformGroup(info.transform, L, propertyIndices.ks); return tr; }
    });
    Object.defineProperty(L, 'effect', { get: function () { if (!ef) ef = effectGroup(EFFECTS(h), info.comp, L); return ef; } });
    ['anchorPoint', 'position', 'scale', 'rotation', 'opacity'].forEach(function (k) {
        Object.defineProperty(L, k, { get: function () { return L.transform[k]; } });
    });
    L._name = info.name;
    setName(L, info.name);
    L.index = info.index;
    L.inPoint = info.ip / FPS; L.outPoint = info.op / FPS; L.startTime = info.st / FPS;
    L.width = info.width; L.height = info.height;
    L.hasParent = info.parent >= 0;
    Object.defineProperty(L, 'parent', { get: function () { return layerObject(info.parent); } });
    Object.defineProperty(L, 'active', { get: function () { var f = NOW(true); return f >= info.ip && f < info.op; } });
    Object.defineProperty(L, 'enabled', { value: true });
    function mapPoint(p, inverse, t) {
        p = plain(p);
        var f = t === void 0 ? NOW(true) : (typeof t === 'number' ? t : num(plain(t))) * FPS;
        var q = TOCOMP(h, f, p[0], p[1], inverse);
        if (p.length > 2) q.push(p[2]);
        return q;
    }
    L.toComp = function (p, t) { return mapPoint(p, false, t); };
    L.fromComp = function (p, t) { return mapPoint(p, true, t); };
    L.toWorld = L.toComp; L.fromWorld = L.fromComp;
    // Layers are flat: a composition point lands on the layer's own plane.
    L.fromCompToSurface = L.fromComp;
    function mapVector(v, inverse, t) {
        v = plain(v);
        var o = mapPoint([0, 0], inverse, t), q = mapPoint([v[0], v[1]], inverse, t);
        var r = [q[0] - o[0], q[1] - o[1]];
        if (v.length > 2) r.push(v[2]);
        return r;
    }
    L.toCompVec = function (v, t) { return mapVector(v, false, t); };
    L.fromCompVec = function (v, t) { return mapVector(v, true, t); };
    L.toWorldVec = L.toCompVec; L.fromWorldVec = L.fromCompVec;
    L.sourceRectAtTime = function () { return { top: 0, left: 0, width: info.width, height: info.height }; };
    return L;
}
var comps = {};
function compObject(i) {
    if (i < 0) return void 0;
    if (comps[i]) return comps[i];
    var info = CINFO(i), byName = Object.create(null);
    var C = {
        layer: function (n) {
            // Layers found by name are found once.
            if (typeof n === 'string' && byName[n] !== void 0) return byName[n];
            if (typeof n === 'object' && n !== null) n = plain(n);
            var l = layerObject(LAYER(i, n));
            if (l === void 0) throw new ReferenceError('no layer ' + n);
            if (typeof n === 'string') byName[n] = l;
            return l;
        },
        name: info.name, width: info.width, height: info.height, numLayers: info.numLayers,
        duration: info.duration, frameDuration: 1 / FPS
    };
    return (comps[i] = C);
}

function current() { if (!cur) throw new Error('no property'); return cur; }
// The running script's own property, with the group it sits in and its
// position there.
// Where a script's property sits never changes: found once per script.
var places = [];
function thisProp() {
    var c = current();
    if (c.prop) return c.prop;
    var at = places[c.slot] || (places[c.slot] = placeOf(c));
    c.prop = prop(c.id, true, at.group, at.index);
    return c.prop;
}
function placeOf(c) {
    var where = c.layer >= 0 ? WHERE(c.slot) : void 0, group, index;
    var L = where ? layerObject(c.layer) : void 0;
    if (L && where.area === 'transform') {
        group = L.transform; index = propertyIndices.ks[where.key];
    } else if (L && where.area === 'content') {
        var g = L.content, path = where.path;
        for (var i = 0; g && i + 1 < path.length; ++i) g = g(path[i] + 1).content;
        var item = g ? g(path[path.length - 1] + 1) : void 0;
        if (item && where.transform) { group = item.transform; index = propertyIndices.tr[where.key]; }
        else if (item) { group = item; index = item.__indices[where.key]; }
    } else if (L && where.area === 'effect') {
        var e = L.effect(where.path[0] + 1);
        for (var j = 1; e && j + 1 < where.path.length; ++j) e = e(where.path[j] + 1);
        group = e; index = where.path[where.path.length - 1] + 1;
    }
    return { group: group, index: index };
}

var api = {
    sum: sum, $bm_sum: sum, add: sum, sub: sub, $bm_sub: sub, mul: mul, $bm_mul: mul, div: div, $bm_div: div,
    mod: mod, $bm_mod: mod, $bm_neg: neg, clamp: clamp, dot: dot, cross: cross, length: length,
    normalize: normalize, linear: linear, ease: ease, easeIn: easeIn, easeOut: easeOut,
    random: random, gaussRandom: gaussRandom, seedRandom: seedRandom, createPath: createPath,
    degreesToRadians: function (d) { return (typeof d === 'number' ? d : num(plain(d))) * Math.PI / 180; },
    radiansToDegrees: function (r) { return (typeof r === 'number' ? r : num(plain(r))) * 180 / Math.PI; },
    framesToTime: function (f, fps) { return (typeof f === 'number' ? f : num(plain(f))) / (fps === void 0 ? FPS : fps); },
    timeToFrames: function (t, fps) {
        t = t === void 0 ? NOW(true) / FPS : (typeof t === 'number' ? t : num(plain(t)));
        return Math.round(t * (fps === void 0 ? FPS : fps));
    },
    posterizeTime: function (fps) { current().posterize = (typeof fps === 'number' ? fps : num(plain(fps))); return fps; },
    comp: function (n) { var c = compObject(COMP(plain(n))); if (!c) throw new ReferenceError('no comp ' + n); return c; },
    wiggle: function (f, a, o, m, t) { return thisProp().wiggle(f, a, o, m, t); },
    temporalWiggle: function (f, a, o, m, t) { return thisProp().wiggle(f, a, o, m, t); },
    loopOut: function (t, n) { return thisProp().loopOut(t, n); },
    loopIn: function (t, n) { return thisProp().loopIn(t, n); },
    loopOutDuration: function (t) { return thisProp().loopOut(t); },
    loopInDuration: function (t) { return thisProp().loopIn(t); },
    valueAtTime: function (t) { return thisProp().valueAtTime(t); },
    velocityAtTime: function (t) { return thisProp().velocityAtTime(t); },
    speedAtTime: function (t) { return thisProp().speedAtTime(t); },
    key: function (n) { return thisProp().key(n); },
    nearestKey: function (t) { return thisProp().nearestKey(t); },
    effect: function (n) { return thisLayerObject().effect(n); },
    content: function (n) { return thisLayerObject().content(n); },
    toComp: function (p, t) { return thisLayerObject().toComp(p, t); },
    fromComp: function (p, t) { return thisLayerObject().fromComp(p, t); },
    toWorld: function (p, t) { return thisLayerObject().toComp(p, t); },
    fromWorld: function (p, t) { return thisLayerObject().fromComp(p, t); },
    fromCompToSurface: function (p, t) { return thisLayerObject().fromComp(p, t); },
    toCompVec: function (v, t) { return thisLayerObject().toCompVec(v, t); },
    fromCompVec: function (v, t) { return thisLayerObject().fromCompVec(v, t); },
    sourceRectAtTime: function () { return thisLayerObject().sourceRectAtTime(); }
};
function thisLayerObject() {
    var c = current(), l = layerObject(c.layer);
    if (l === void 0) throw new ReferenceError('no layer');
    return l;
}
Object.keys(api).forEach(function (k) {
    Object.defineProperty(G, k, { value: api[k], writable: true, configurable: true });
});
// The names scripts read; time, value, thisProperty, thisLayer and thisComp
// are below.
var getters = {
    time: null, value: null, thisProperty: null, thisLayer: null, thisComp: null,
    velocity: function () { return thisProp().velocity; },
    speed: function () { return thisProp().speed; },
    numKeys: function () { return thisProp().numKeys; },
    index: function () { return thisLayerObject().index; },
    inPoint: function () { return thisLayerObject().inPoint; },
    outPoint: function () { return thisLayerObject().outPoint; },
    startTime: function () { return thisLayerObject().startTime; },
    hasParent: function () { return thisLayerObject().hasParent; },
    parent: function () { return thisLayerObject().parent; },
    transform: function () { return thisLayerObject().transform; },
    position: function () { return thisLayerObject().position; },
    rotation: function () { return thisLayerObject().rotation; },
    scale: function () { return thisLayerObject().scale; },
    anchorPoint: function () { return thisLayerObject().anchorPoint; },
    opacity: function () { return thisLayerObject().opacity; },
    width: function () { return thisLayerObject().width; },
    height: function () { return thisLayerObject().height; },
    name: function () { return thisLayerObject().name; }
};
// A script may declare a variable of the same name: it then holds the
// script's value for the rest of that evaluation. The names scripts read
// most check that themselves, a call less than the others.
var direct = {
    time: function () {
        var c = cur;
        if (c && c.vars && 'time' in c.vars) return c.vars.time;
        var t = NOW(true) / FPS, p = c && c.posterize;
        return p > 0 ? Math.floor(t * p + 1e-9) / p : t;
    },
    value: function () {
        var c = cur;
        if (c && c.vars && 'value' in c.vars) return c.vars.value;
        var p = thisProp();
        return p && typeof p === 'object' && !isArr(p) && protoOf(p) !== numberProto && !(p instanceof Number) ? p
                                                                                                           : plain(p);
    },
    thisProperty: function () {
        var c = cur;
        if (c && c.vars && 'thisProperty' in c.vars) return c.vars.thisProperty;
        return thisProp();
    },
    thisLayer: function () {
        var c = cur;
        if (c && c.vars && 'thisLayer' in c.vars) return c.vars.thisLayer;
        return thisLayerObject();
    },
    thisComp: function () {
        var c = cur;
        if (c && c.vars && 'thisComp' in c.vars) return c.vars.thisComp;
        return compObject(current().comp);
    }
};
Object.keys(getters).forEach(function (k) {
    var g = getters[k];
    Object.defineProperty(G, k, {
        get: Object.prototype.hasOwnProperty.call(direct, k) ? direct[k]
                                                             : function () {
                                                                   var c = cur;
                                                                   return c && c.vars && k in c.vars ? c.vars[k] : g();
                                                               },
        set: function (v) { var c = current(); if (!c.vars) c.vars = {}; c.vars[k] = v; },
        configurable: true
    });
});

// Runs one compiled script for a property and gives back a plain value:
// $bm_rt when the script set it, otherwise its completion value.
function run(fn, id, layer, comp, frame, slot) {
    var saved = cur, savedRt = $bm_rt;
    // The members most evaluations read are there from the start (no more:
    // an object of eight members or more gets a hash table).
    cur = { id: id, layer: layer, comp: comp, slot: slot, prop: null, vars: null, posterize: 0 };
    $bm_rt = void 0;
    try {
        var r = fn();
        var out = $bm_rt !== void 0 ? $bm_rt : r;
        if (typeof out !== 'object' || out === null) return out;
        // Read once by the engine: plain values need no copy.
        if (!isArr(out) && out.v !== void 0 && out.i !== void 0)
            return { v: flatPoints(out.v), i: flatPoints(out.i), o: flatPoints(out.o), c: !!out.c };
        return flat(out);
    } finally {
        cur = saved; $bm_rt = savedRt;
    }
}
Object.defineProperty(G, '__run', { value: run });
})(this);
)JS";

} // namespace brix
