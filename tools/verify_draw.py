#!/usr/bin/env python3
"""Checks a sealed draw of Zorvane抽奖软件 from its event folder alone.

Written from docs/verify.md only (the section numbers below are that
document's). Needs Python 3 and the `cryptography` package (Debian:
python3-cryptography) for ChaCha20.

    python3 tools/verify_draw.py EVENT_FOLDER

Exit status: 0 every round agrees, 1 a disagreement, 2 the seed is not yet public.
"""
import hashlib
import hmac
import os
import sys
import unicodedata

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

LOG_NAME = "抽奖记录.csv"
HEX_DIGITS = set("0123456789abcdef")


def sha256(data):
    return hashlib.sha256(data).digest()


def is_check_value(text):
    return len(text) == 64 and all(c in HEX_DIGITS for c in text)


def number(text):
    """A number in a proof (section 8): 1 to 9 decimal digits."""
    if text is None or not 1 <= len(text) <= 9 or any(c not in "0123456789" for c in text):
        return None
    return int(text)


# ---- 4.1 records and fields


class Record:
    def __init__(self, offset, raw, fields):
        self.offset = offset
        self.raw = raw
        self.fields = fields
        self.proof = parse_proof(fields)

    def field(self, number_from_one):
        i = number_from_one - 1
        return self.fields[i] if i < len(self.fields) else ""


def split_fields(body):
    fields = []
    current = bytearray()
    quoted = False
    i = 0
    while i < len(body):
        b = body[i]
        if quoted:
            if b == 0x22:
                if i + 1 < len(body) and body[i + 1] == 0x22:
                    current.append(0x22)
                    i += 1
                else:
                    quoted = False
            else:
                current.append(b)
        elif b == 0x22:
            quoted = True
        elif b == 0x2C:
            fields.append(bytes(current).decode("utf-8", errors="replace"))
            current = bytearray()
        else:
            current.append(b)
        i += 1
    fields.append(bytes(current).decode("utf-8", errors="replace"))
    return fields


def split_records(data):
    records = []
    start = 0
    quoted = False
    i = 0
    n = len(data)

    def add(end):
        raw = data[start:end]
        body = raw[:-2] if raw.endswith(b"\r\n") else raw
        if start == 0 and body.startswith(b"\xef\xbb\xbf"):
            body = body[3:]
        records.append(Record(start, raw, split_fields(body)))

    while i < n:
        b = data[i]
        if b == 0x22:
            quoted = not quoted
        elif not quoted and b == 0x0D and i + 1 < n and data[i + 1] == 0x0A:
            add(i + 2)
            start = i + 2
            i += 1
        i += 1
    if start < n:
        add(n)
    return records


def parse_proof(fields):
    proof = {}
    if len(fields) < 7:
        return proof
    for word in fields[6].split(" "):
        eq = word.find("=")
        if eq > 0:
            proof[word[:eq]] = word[eq + 1:]
    return proof


def is_seal(record):
    return record.field(2) == "封存" and record.proof.get("version") == "1"


def is_round(record):
    return record.field(2) in ("抽奖", "补抽")


def names_match(logged, name):
    return logged == name or logged == "'" + name


# ---- 5 the participant list


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        b = text[i]
        if b != 0x5C:
            out.append(b)
            i += 1
            continue
        if i + 1 >= len(text):
            return None
        nxt = text[i + 1 : i + 2]
        mapping = {b"\\": b"\\", b"n": b"\n", b"r": b"\r", b"t": b"\t"}
        if nxt not in mapping:
            return None
        out += mapping[nxt]
        i += 2
    return bytes(out)


def read_list(data):
    """A list as [mark, escaped name bytes, name text, group bytes]; None when not a list file."""
    if data == b"":
        return []
    if not data.endswith(b"\n"):
        return None
    entries = []
    for line in data[:-1].split(b"\n"):
        if len(line) < 2 or line[1:2] != b"\t" or line[0:1] not in (b"-", b"W", b"A"):
            return None
        fields = line[2:].split(b"\t")
        if len(fields) > 2:
            return None
        name = unescape(fields[0])
        group = unescape(fields[1]) if len(fields) == 2 else b""
        if name is None or group is None or (len(fields) == 2 and group == b""):
            return None
        entries.append([line[0:1].decode(), fields[0], name.decode("utf-8", errors="replace"), group])
    return entries


def read_groups(value):
    """Who may win a round, from its proof: (mode, set of group bytes); None when unreadable."""
    if value is None or value == "":
        return ("", set())
    kind, _, digits = value.partition(":")
    if kind not in ("only", "except") or digits == "" or any(c not in "0123456789abcdef" for c in digits):
        return None
    joined = bytes.fromhex(digits) if len(digits) % 2 == 0 else b""
    if not joined.endswith(b"\n"):
        return None
    return (kind, set(joined[:-1].split(b"\n")))


def candidates_of(entries, repeat, groups=("", set())):
    marks = ("-", "W") if repeat == "1" else ("-",)
    mode, names = groups
    def allowed(group):
        return mode == "" or ((group in names) == (mode == "only"))
    return [i for i, e in enumerate(entries) if e[0] in marks and allowed(e[3])]


def candidates_sha256(entries, candidates):
    h = hashlib.sha256()
    for i in candidates:
        h.update(entries[i][1] + b"\n")
    return h.hexdigest()


# ---- 7 the cryptography


def commitment(seed, list_sha, plan_sha):
    return sha256(b"ZorvaneLucky seal v1" + seed + list_sha + plan_sha)


def round_key(seed, witness):
    return hmac.new(seed, b"ZorvaneLucky witness v1" + b"\x00" + witness, hashlib.sha256).digest()


class Words:
    def __init__(self, key, n):
        nonce = bytes(8) + n.to_bytes(8, "little")
        self.stream = Cipher(algorithms.ChaCha20(key, nonce), mode=None).encryptor()
        self.buffer = b""
        self.at = 0

    def next(self):
        if self.at + 4 > len(self.buffer):
            self.buffer = self.stream.update(bytes(4096))
            self.at = 0
        word = int.from_bytes(self.buffer[self.at : self.at + 4], "little")
        self.at += 4
        return word


def pick(key, n, k, m):
    k = min(k, m)
    if k <= 0:
        return []
    words = Words(key, n)
    perm = list(range(m))
    for i in range(k):
        bound = m - i
        limit = 2**32 - (2**32 % bound)
        while True:
            u = words.next()
            if u < limit:
                break
        j = i + (u % bound)
        perm[i], perm[j] = perm[j], perm[i]
    return perm[:k]


# ---- 8 the procedure


class Verifier:
    def __init__(self, folder):
        self.folder = folder
        self.problems = []  # (line, round, text)
        self.last = 0
        self.checked = 0
        self.waiting = 0
        self.revealed = False

    def problem(self, line, rnd, text):
        self.problems.append((line, rnd, text))

    def checked_file(self, line, name, digest):
        """8.6: the file's bytes, or None."""
        path = os.path.join(self.folder, *name.split("/")) if name else ""
        try:
            if not name:
                raise OSError
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            self.problem(line, 0, f"第 {line} 行：缺少文件 {name}")
            return None
        if hashlib.sha256(data).hexdigest() != digest:
            self.problem(line, 0, f"第 {line} 行：文件 {name} 与记录的摘要不符")
            return None
        return data

    def read_list_file(self, line, name, digest):
        data = self.checked_file(line, name, digest)
        if data is None:
            return None
        entries = read_list(data)
        if entries is None:
            self.problem(line, 0, f"第 {line} 行：文件 {name} 格式错误")
        return entries

    def chain(self):
        first = next(i for i, r in enumerate(self.records) if is_seal(r))
        for i in range(first, len(self.records)):
            r = self.records[i]
            line = i + 1
            if len(r.fields) < 8 or not is_check_value(r.fields[7]):
                self.problem(line, 0, f"第 {line} 行：缺少校验值")
            elif is_seal(r):
                if r.fields[7] != hashlib.sha256(self.data[: r.offset]).hexdigest():
                    self.problem(line, 0, f"第 {line} 行：校验值不符（此行之前的内容被改动）")
            elif r.fields[7] != hashlib.sha256(self.records[i - 1].raw).hexdigest():
                self.problem(line, 0, f"第 {line} 行：校验值不符（上一行被改动，或其间有行被删除）")

    def section(self, start, end, is_last):
        seal = self.records[start]
        s_line = start + 1
        p = seal.proof
        self.revealed = False
        first = number(p.get("first"))
        com = p.get("commitment", "")
        list_sha = p.get("list_sha256", "")
        plan_sha = p.get("plan_sha256", "")
        if first is None or not all(is_check_value(x) for x in (com, list_sha, plan_sha)):
            self.problem(s_line, 0, f"第 {s_line} 行：封存记录不完整")
            return
        if first != self.last + 1:
            self.problem(s_line, 0, f"第 {s_line} 行：起始轮次应为 {self.last + 1}，记录为 {first}")
        self.last = first - 1
        entries = self.read_list_file(s_line, p.get("list", ""), list_sha)
        self.checked_file(s_line, p.get("plan", ""), plan_sha)

        reveal_at = None
        for i in range(start + 1, end):
            r = self.records[i]
            if r.field(2) == "公布验证信息" and "seed" in r.proof:
                reveal_at = i
                break
        seed = b""
        if reveal_at is not None:
            r_line = reveal_at + 1
            seed_hex = self.records[reveal_at].proof["seed"]
            ok = is_check_value(seed_hex)
            if ok:
                seed = bytes.fromhex(seed_hex)
                ok = commitment(seed, bytes.fromhex(list_sha), bytes.fromhex(plan_sha)).hex() == com
            if not ok:
                self.problem(r_line, 0, f"第 {r_line} 行：公布的种子与第 {s_line} 行的封存承诺不符")
            else:
                self.revealed = True
        elif not is_last:
            self.problem(s_line, 0, f"第 {s_line} 行：这次封存没有公布种子")

        witness = b""
        witnessed = drawn = False
        key = None
        i = start + 1
        while i < end:
            r = self.records[i]
            line = i + 1
            q = r.proof
            event = r.field(2)
            if reveal_at is not None and i > reveal_at:
                if is_round(r):
                    self.problem(line, 0, f"第 {line} 行：公布种子之后的抽奖没有封存")
                i += 1
                continue
            if event == "见证" and "witness_hex" in q:
                if drawn or witnessed:
                    self.problem(line, 0, f"第 {line} 行：见证输入只能在第一轮之前输入一次")
                else:
                    try:
                        witness = bytes.fromhex(q["witness_hex"])
                    except ValueError:
                        witness = b""
                    witnessed = True
            elif event == "名单变更" and "list" in q:
                entries = self.read_list_file(line, q["list"], q.get("list_sha256", ""))
            elif event == "奖项变更" and "plan" in q:
                self.checked_file(line, q["plan"], q.get("plan_sha256", ""))
            elif is_round(r):
                n = number(q.get("n"))
                if n is None or "pick" not in q:
                    self.problem(line, 0, f"第 {line} 行：这一轮没有封存的验证数据")
                    i += 1
                    continue
                stop = i + 1
                while (
                    stop < end
                    and self.records[stop].field(2) == event
                    and self.records[stop].proof.get("n") == q.get("n")
                ):
                    stop += 1
                if key is None and self.revealed:
                    key = round_key(seed, witness)
                drawn = True
                self.round(i, stop, entries, key)
                i = stop
                continue
            i += 1

    def round(self, start, stop, entries, key):
        line = start + 1
        q = self.records[start].proof
        n = number(q.get("n"))
        if n != self.last + 1:
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：轮次不连续，应为第 {self.last + 1} 轮")
        self.last = n
        if not self.revealed:
            self.waiting += 1
            return
        self.checked += 1
        if entries is None:
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：没有可用的名单，无法核对")
            return
        places = number(q.get("places"))
        count = number(q.get("candidates"))
        repeat = q.get("repeat")
        if places is None or count is None or repeat not in ("0", "1"):
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：验证数据不完整")
            return
        groups = read_groups(q.get("groups"))
        if groups is None:
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：分组数据无法读取")
            return
        cands = candidates_of(entries, repeat, groups)
        m = len(cands)
        k = stop - start
        if count != m:
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：候选人数应为 {m}，记录为 {count}")
        if q.get("candidates_sha256") != candidates_sha256(entries, cands):
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：候选名单摘要不符")
        if places != k:
            self.problem(line, n, f"第 {n} 轮（第 {line} 行）：名额应为 {k}，记录为 {places}")
        winners = pick(key, n, k, m)
        for j in range(1, k + 1):
            r = self.records[start + j - 1]
            lj = start + j
            if j > len(winners):
                self.problem(lj, n, f"第 {n} 轮（第 {lj} 行）：多出的中奖人“{r.field(6)}”")
                continue
            e = winners[j - 1]
            name = entries[cands[e]][2]
            g = unicodedata.normalize("NFC", r.field(6))
            t = r.proof.get("pick", "")
            if not names_match(g, name) or t != str(e):
                self.problem(lj, n, f"第 {n} 轮（第 {lj} 行）：第 {j} 名应为第 {e} 位“{name}”，记录为第 {t} 位“{g}”")
        for e in winners:
            entries[cands[e]][0] = "W"

    def run(self, out):
        try:
            with open(os.path.join(self.folder, LOG_NAME), "rb") as f:
                self.data = f.read()
        except OSError:
            out.write(f"找不到抽奖记录 {LOG_NAME}\n")
            return 1
        self.records = split_records(self.data)
        seals = [i for i, r in enumerate(self.records) if is_seal(r)]
        if not seals:
            out.write("没有封存记录：无法核对\n")
            return 1
        self.chain()
        for s, start in enumerate(seals):
            end = seals[s + 1] if s + 1 < len(seals) else len(self.records)
            self.section(start, end, s + 1 == len(seals))
        problems = sorted(self.problems, key=lambda p: p[0])  # stable
        for _, _, text in problems:
            out.write(text + "\n")
        if problems:
            rounds = [p[1] for p in problems if p[1]]
            if rounds:
                out.write(f"核对不一致：最早不一致的是第 {min(rounds)} 轮\n")
            else:
                out.write(f"核对不一致：最早不一致的是第 {problems[0][0]} 行\n")
            return 1
        if self.waiting:
            out.write(f"种子尚未公布：已核对 {self.checked} 轮，还有 {self.waiting} 轮待公布后核对\n")
            return 2
        if not self.revealed:
            out.write(f"种子尚未公布：已核对 {self.checked} 轮\n")
            return 2
        out.write(f"共 {self.checked} 轮，全部核对一致\n")
        return 0


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: verify_draw.py EVENT_FOLDER\n")
        return 1
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", newline="\n", closefd=False)
    code = Verifier(argv[1]).run(out)
    out.flush()
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
