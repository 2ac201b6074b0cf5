#!/usr/bin/env python3
"""dbc_crosscheck.py HELPER DBC...: compares the decoder (through the HELPER program,
dbc_decode_json) with an independent decoder on random payloads of every message of each DBC.

The independent decoder is cantools when it can be imported (Debian's python3-cantools);
otherwise the reference decoder below, written from the file format's definition with its
own reader and a bit-by-bit walk (Motorola bits followed through the sawtooth numbering) that
shares nothing with the compiled tables of the decoder under test. Prints the decoder used,
the frames compared and every difference; exits 1 on a difference.
"""
import json
import math
import random
import re
import struct
import subprocess
import sys

FRAMES_PER_MESSAGE = 400

# ---- reference decoder -------------------------------------------------------------------

MESSAGE = re.compile(r'^BO_\s+(\d+)\s+(\w+)\s*:\s*(\d+)', re.M)
SIGNAL = re.compile(r'^\s+SG_\s+(\w+)\s*(M|m\d+M?)?\s*:\s*(\d+)\|(\d+)@([01])([+-])\s*\(\s*([^,\s]+)\s*,\s*([^)\s]+)\s*\)')
VALTYPE = re.compile(r'^SIG_VALTYPE_\s+(\d+)\s+(\w+)\s*:?\s*(\d)\s*;', re.M)
MULVAL = re.compile(r'^SG_MUL_VAL_\s+(\d+)\s+(\w+)\s+(\w+)\s+([^;]*);', re.M)
LABELS = re.compile(r'^VAL_\s+(\d+)\s+(\w+)\s+([^;]*);', re.M)


def split_number(number):
    if number & 0x80000000:
        return number & 0x1FFFFFFF, True
    return number, number > 0x7FF


class Signal:
    pass


def read_reference(path):
    raw = open(path, 'rb').read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        text = raw.decode('cp1252', errors='surrogateescape')
    messages = {}
    current = None
    for line in text.splitlines():
        m = MESSAGE.match(line)
        if m:
            current = {'name': m.group(2), 'length': int(m.group(3)), 'signals': {}}
            messages[int(m.group(1))] = current
            continue
        s = SIGNAL.match(line)
        if s and current is not None:
            sig = Signal()
            sig.name, mux = s.group(1), s.group(2) or ''
            sig.start, sig.length = int(s.group(3)), int(s.group(4))
            sig.intel, sig.signed = s.group(5) == '1', s.group(6) == '-'
            sig.factor, sig.offset = float(s.group(7)), float(s.group(8))
            sig.is_mux = mux.endswith('M')
            sig.mux_value = int(mux[1:].rstrip('M')) if mux.startswith('m') else None
            sig.switch, sig.ranges, sig.valtype, sig.labels = None, [], 0, {}
            current['signals'][sig.name] = sig
        elif not line.startswith((' ', '\t')):
            current = None
    for number, name, kind in VALTYPE.findall(text):
        messages[int(number)]['signals'][name].valtype = int(kind)
    for number, name, body in LABELS.findall(text):
        for value, label in re.findall(r'(-?\d+)\s+"([^"]*)"', body):
            messages[int(number)]['signals'][name].labels[int(value)] = label
    for msg in messages.values():
        plain = [s.name for s in msg['signals'].values() if s.is_mux and s.mux_value is None]
        for s in msg['signals'].values():
            if s.mux_value is not None:
                s.switch, s.ranges = plain[0], [(s.mux_value, s.mux_value)]
    for number, name, switch, body in MULVAL.findall(text):
        s = messages[int(number)]['signals'][name]
        s.switch = switch
        s.ranges = [(int(a), int(b)) for a, b in re.findall(r'(\d+)\s*-\s*(\d+)', body)]
    return messages


def bit(data, k):  # bit k: bit k % 8 of byte k // 8
    return (data[k // 8] >> (k % 8)) & 1


def raw_value(sig, data):
    value = 0
    if sig.intel:
        for i in range(sig.length):
            value |= bit(data, sig.start + i) << i
    else:
        pos = sig.start  # most significant bit first, down the sawtooth
        for _ in range(sig.length):
            value = (value << 1) | bit(data, pos)
            pos = pos + 15 if pos % 8 == 0 else pos - 1
    if sig.signed and sig.valtype == 0 and value >> (sig.length - 1):
        value -= 1 << sig.length
    return value


def physical(sig, raw):
    if sig.valtype == 1:
        x = struct.unpack('<f', struct.pack('<I', raw & 0xFFFFFFFF))[0]
    elif sig.valtype == 2:
        x = struct.unpack('<d', struct.pack('<Q', raw & 0xFFFFFFFFFFFFFFFF))[0]
    else:
        x = float(raw)
    return x * sig.factor + sig.offset


def decode_reference(msg, data):
    present = {}

    def selected(sig):
        if sig.name in present:
            return present[sig.name]
        ok = True
        if sig.switch is not None:
            switch = msg['signals'][sig.switch]
            ok = selected(switch) and any(lo <= raw_value(switch, data) <= hi for lo, hi in sig.ranges)
        present[sig.name] = ok
        return ok

    values, labels = {}, {}
    for sig in msg['signals'].values():
        if selected(sig):
            raw = raw_value(sig, data)
            values[sig.name] = physical(sig, raw)
            if raw in sig.labels:
                labels[sig.name] = sig.labels[raw]
    return values, labels


# ---- comparison --------------------------------------------------------------------------

def same(a, b):
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return a == b or abs(a - b) <= 1e-9 * max(abs(a), abs(b))


def payloads(length, rng):
    # Small values often, so that multiplexors of a few bits take each of their values.
    for _ in range(FRAMES_PER_MESSAGE):
        yield bytes(rng.choice((rng.randrange(256), rng.randrange(16), 0, 0xFF)) for _ in range(length))


def main():
    helper, paths = sys.argv[1], sys.argv[2:]
    try:
        import cantools  # noqa: F401
        decoder = 'cantools ' + cantools.__version__
    except ImportError:
        cantools = None
        decoder = 'the bit-by-bit reference decoder'
    print('independent decoder:', decoder)
    rng = random.Random(20270104)
    failures = compared = skipped = 0
    for path in paths:
        # The messages to test: (identifier, extended, name, length, decode), decode giving the
        # independent decoder's values and labels for a payload.
        if cantools:
            db = cantools.database.load_file(path, strict=False)
            messages = [(m.frame_id, m.is_extended_frame, m.name, m.length, m) for m in db.messages]
        else:
            messages = [split_number(number) + (msg['name'], msg['length'], msg)
                        for number, msg in read_reference(path).items()]
        frames = [(m, data) for m in messages for data in payloads(m[3], rng)]
        stdin = ''.join('%x %s %s\n' % (m[0], 'x' if m[1] else 's', d.hex() or '-') for m, d in frames)
        out = subprocess.run([helper, path], input=stdin, capture_output=True, text=True, check=True).stdout
        for ((fid, extended, name, _, msg), data), line in zip(frames, out.splitlines(), strict=True):
            ours = json.loads(line)
            if cantools:
                try:
                    values = dict(msg.decode(data, decode_choices=False))
                    labels = {k: str(v) for k, v in msg.decode(data, decode_choices=True).items()
                              if not isinstance(v, (int, float))}
                except Exception:  # a multiplexor value it has no signals for
                    skipped += 1
                    continue
            else:
                values, labels = decode_reference(msg, data)
            compared += 1
            problems = []
            if ours['message'] != name:
                problems.append('message %r, expected %r' % (ours['message'], name))
            else:
                if set(ours['signals']) != set(values):
                    problems.append('signals %s, expected %s' % (sorted(ours['signals']), sorted(values)))
                for sig in set(ours['signals']) & set(values):
                    if not same(ours['signals'][sig], float(values[sig])):
                        problems.append('%s = %r, expected %r' % (sig, ours['signals'][sig], values[sig]))
                if ours['labels'] != labels:
                    problems.append('labels %s, expected %s' % (ours['labels'], labels))
            if problems:
                failures += 1
                if failures <= 20:
                    print('%s: %s %x#%s: %s' % (path, name, fid, data.hex(), '; '.join(problems)))
    if skipped:
        print('%d frames the independent decoder refused' % skipped)
    print('%d passed, %d failed' % (compared - failures, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
