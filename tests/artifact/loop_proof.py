#!/usr/bin/python3
# loop_proof.py - an unbounded proof of the x86 machine code of __libc_fatal in a library file: the write
# loop's invariant, as src/libc_fatal.loop.json states it in the source's terms, placed on the build's
# loop by its DWARF locations and held by the machine code for every length and every run of results.
# SPDX-License-Identifier: MIT
# Usage: loop_proof.py ZERO_BOUND_H LOOP_JSON LINK FILE   (FILE and LINK as machine_code.py takes them)
#
# The routine's instructions (capstone) run symbolically (z3) from its
# entry and from each loop head (a target of a back edge) to the next loop
# head or to abort, its five calls answered by the contract's model: a
# write takes any count up to what it is offered, or fails with any errno.
# At each loop head the invariant holds: the JSON file's, over the model's
# state (taken, zeros, ...) and the source's locals (cursor, remaining,
# zero_writes), each read from where the build's DWARF puts it at that
# address, and the facts the build keeps besides in registers and stack
# slots that no local names (a count kept across a retry, a constant, a
# hoisted call target), found on the emulator's concrete runs and kept
# only where proved inductive (Houdini).  Then every call is proved to
# keep the rules (cancellation disabled first; the message measured once;
# each write of descriptor 2, from the first byte not taken, of the rest
# or SSIZE_MAX, never with nothing left, nor after a hard error or the
# zero bound), the error number read only after a negative result, and
# abort reached only where the writing may stop; no return, no store but
# to the stack.  Where a build's code defeats this (an instruction not
# modelled, a local with no location at a loop head), the proof says so by
# name and fails.
import io
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine_code as mc  # noqa: E402
import z3  # noqa: E402
from capstone import CS_ARCH_X86, CS_MODE_32, CS_MODE_64, Cs  # noqa: E402
from capstone.x86 import X86_OP_IMM, X86_OP_MEM, X86_OP_REG, X86_REG_INVALID, X86_REG_RIP  # noqa: E402

EINTR = 4
PTHREAD_CANCEL_DISABLE = 1
LOCALS = ("cursor", "remaining", "zero_writes")
# Instructions a path may take from a loop head or the entry before it
# reaches one, or abort: past that, a loop the proof cannot cut.
PATH_STEPS = 400


class Defeated(Exception):
    pass


# ---- The machine: registers, flags, memory, over z3 bit-vectors. ----

def registers(mode64):
    """Each register name: (its full register, bit offset, width)."""
    table = {}
    if mode64:
        for full, r32, r16, r8 in (("rax", "eax", "ax", "al"), ("rbx", "ebx", "bx", "bl"), ("rcx", "ecx", "cx", "cl"),
                                   ("rdx", "edx", "dx", "dl"), ("rsi", "esi", "si", "sil"), ("rdi", "edi", "di", "dil"),
                                   ("rbp", "ebp", "bp", "bpl"), ("rsp", "esp", "sp", "spl")):
            table.update({full: (full, 0, 64), r32: (full, 0, 32), r16: (full, 0, 16), r8: (full, 0, 8)})
        for n in range(8, 16):
            table.update({f"r{n}": (f"r{n}", 0, 64), f"r{n}d": (f"r{n}", 0, 32), f"r{n}w": (f"r{n}", 0, 16),
                          f"r{n}b": (f"r{n}", 0, 8)})
        for high, full in (("ah", "rax"), ("bh", "rbx"), ("ch", "rcx"), ("dh", "rdx")):
            table[high] = (full, 8, 8)
    else:
        for full, r16, r8 in (("eax", "ax", "al"), ("ebx", "bx", "bl"), ("ecx", "cx", "cl"), ("edx", "dx", "dl"),
                              ("esi", "si", None), ("edi", "di", None), ("ebp", "bp", None), ("esp", "sp", None)):
            table.update({full: (full, 0, 32), r16: (full, 0, 16)})
            if r8:
                table[r8] = (full, 0, 8)
        for high, full in (("ah", "eax"), ("bh", "ebx"), ("ch", "ecx"), ("dh", "edx")):
            table[high] = (full, 8, 8)
    return table


# DWARF's register numbers, by mode.
DWARF_REGISTERS = {
    True: ["rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp"] + [f"r{n}" for n in range(8, 16)],
    False: ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"],
}


class Model:
    """The contract's state on a path: the message, its length, the bytes
    taken, the zero results in a row, and what has happened."""

    def __init__(self, proof, fresh):
        b = proof.bits
        if fresh:
            n = proof.fresh_id()
            self.T = z3.BitVec(f"taken{n}", b)
            self.Z = z3.BitVec(f"zeros{n}", 32)
            self.cancel = z3.Bool(f"cancel{n}")
            self.measured = z3.Bool(f"measured{n}")
            self.hard = z3.Bool(f"hard{n}")
        else:
            self.T = z3.BitVecVal(0, b)
            self.Z = z3.BitVecVal(0, 32)
            self.cancel = self.measured = self.hard = z3.BoolVal(False)
        self.negative = z3.BoolVal(False)   # the last write's result was negative
        self.errno = None                   # the last failed write's error number
        self.done = False

    def copy(self):
        other = Model.__new__(Model)
        other.__dict__.update(self.__dict__)
        return other


class State:
    def __init__(self, proof):
        self.proof = proof
        self.regs = {}
        self.memory = {}      # stack offset from the entry's stack pointer: (value, bytes)
        self.flags = None
        self.path = []        # the path's conditions
        self.pc = None
        self.steps = 0

    def copy(self):
        other = State(self.proof)
        other.regs = dict(self.regs)
        other.memory = dict(self.memory)
        other.flags = self.flags
        other.path = list(self.path)
        other.pc = self.pc
        other.steps = self.steps
        other.model = self.model.copy()
        return other

    # Registers.
    def get(self, name):
        full, offset, width = self.proof.regs[name]
        value = self.regs.get(full)
        if value is None:
            value = self.regs[full] = self.proof.fresh(full, self.proof.width)
        if offset == 0 and width == self.proof.width:
            return value
        return z3.Extract(offset + width - 1, offset, value)

    def set(self, name, value):
        full, offset, width = self.proof.regs[name]
        value = fit(value, width)
        if width == self.proof.width:
            self.regs[full] = value
        elif width == 32 and self.proof.width == 64:
            self.regs[full] = z3.ZeroExt(32, value)
        else:
            old = self.get(full)
            parts = []
            if offset + width < self.proof.width:
                parts.append(z3.Extract(self.proof.width - 1, offset + width, old))
            parts.append(value)
            if offset:
                parts.append(z3.Extract(offset - 1, 0, old))
            self.regs[full] = z3.simplify(z3.Concat(*parts))

    # Memory: the stack, by offsets from the entry's stack pointer; the
    # file's own bytes at concrete addresses; the error number.
    def stack_offset(self, address):
        offset = z3.simplify(address - self.proof.sp0_as(address.size()))
        if not z3.is_bv_value(offset):
            offset = self.proof.pin(self, offset)
        return offset.as_signed_long() if offset is not None and z3.is_bv_value(offset) else None

    def load(self, address, size):
        address = z3.simplify(address)
        offset = self.stack_offset(address)
        if offset is not None:
            if offset in self.memory and self.memory[offset][1] == size:
                return self.memory[offset][0]
            for at, (value, width) in self.memory.items():
                if at < offset + size and offset < at + width:
                    raise Defeated(f"a load of {size} bytes at the stack's {offset}, across a store of {width} at {at}")
            value = self.proof.fresh(f"stack{offset}", 8 * size)
            self.memory[offset] = (value, size)
            return value
        if self.proof.is_errno_cell(address):
            self.proof.obligation(self, self.model.negative, "the error number is read only after a negative result")
            if self.model.errno is None or size != 4:
                raise Defeated("the error number read before any write")
            return self.model.errno
        pinned = self.proof.pin(self, address)
        if pinned is not None:
            data = self.proof.image_bytes(pinned.as_long(), size)
            if data is not None:
                return z3.BitVecVal(int.from_bytes(data, "little"), 8 * size)
        raise Defeated(f"a load from {address}, neither the stack nor the file")

    def store(self, address, value, size):
        address = z3.simplify(address)
        offset = self.stack_offset(address)
        if offset is None:
            self.proof.obligation(self, z3.BoolVal(False), f"a store at {address}, not on the stack")
            return
        for at in [at for at, (_, width) in self.memory.items() if at < offset + size and offset < at + width]:
            del self.memory[at]
        self.memory[offset] = (fit(value, 8 * size), size)


def fit(value, width):
    if isinstance(value, int):
        return z3.BitVecVal(value, width)
    if value.size() == width:
        return value
    if value.size() > width:
        return z3.Extract(width - 1, 0, value)
    return z3.ZeroExt(width - value.size(), value)


def condition(flags, code):
    """The condition CODE (e, ne, l, ...) of the last flags."""
    if flags is None:
        raise Defeated(f"a j{code} with no flags set")
    kind, a, b, res = flags
    zf = res == 0
    sf = res < 0
    if kind == "sub":
        cf, of = z3.ULT(a, b), z3.And((a < 0) != (b < 0), (res < 0) != (a < 0))
    elif kind == "add":
        cf, of = z3.ULT(res, a), z3.And((a < 0) == (b < 0), (res < 0) != (a < 0))
    elif kind == "logic":
        cf = of = z3.BoolVal(False)
    elif kind == "inc":
        cf, of = None, a == z3.BitVecVal(1 << (a.size() - 1), a.size()) - 1
    elif kind == "dec":
        cf, of = None, a == z3.BitVecVal(1 << (a.size() - 1), a.size())
    table = {"e": zf, "z": zf, "ne": z3.Not(zf), "nz": z3.Not(zf), "s": sf, "ns": z3.Not(sf),
             "l": sf != of, "ge": sf == of, "le": z3.Or(zf, sf != of), "g": z3.And(z3.Not(zf), sf == of)}
    if code in table:
        return table[code]
    if cf is None:
        raise Defeated(f"a j{code} after inc or dec, whose carry the proof does not follow")
    table = {"b": cf, "c": cf, "ae": z3.Not(cf), "nc": z3.Not(cf), "be": z3.Or(cf, zf),
             "a": z3.And(z3.Not(cf), z3.Not(zf))}
    if code not in table:
        raise Defeated(f"the condition {code}")
    return table[code]


# ---- The C expression of the invariant, read from the JSON file. ----

UNBOUNDED = object()


def parse_invariant(text, names):
    """TEXT, a C expression of &&, ||, !, ?:, comparisons, + and -, as z3
    over NAMES (a name to a term); unsigned comparisons."""
    tokens = re.findall(r"[A-Za-z_][A-Za-z0-9_]*|\d+|&&|\|\||==|!=|<=|>=|[<>!?:()+-]", text)
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else None

    def take(expected=None):
        token = peek()
        if expected is not None and token != expected:
            raise Defeated(f"the invariant's '{text}' at '{token}': '{expected}' expected")
        at[0] += 1
        return token

    def width_of(a, b):
        if z3.is_bv(a) and z3.is_bv(b) and a.size() != b.size():
            w = max(a.size(), b.size())
            return fit(a, w), fit(b, w)
        return a, b

    def conditional():
        c = disjunction()
        if peek() == "?":
            take()
            a = conditional()
            take(":")
            b = conditional()
            return z3.If(c, a, b)
        return c

    def disjunction():
        a = conjunction()
        while peek() == "||":
            take()
            a = z3.Or(a, conjunction())
        return a

    def conjunction():
        a = equality()
        while peek() == "&&":
            take()
            a = z3.And(a, equality())
        return a

    def equality():
        a = relation()
        while peek() in ("==", "!="):
            op = take()
            b = relation()
            if isinstance(a, bool) or isinstance(b, bool):
                raise Defeated("a comparison of a truth value")
            a, b = width_of(a, b)
            a = a == b if op == "==" else a != b
        return a

    def relation():
        a = additive()
        while peek() in ("<", "<=", ">", ">="):
            op = take()
            b = additive()
            # Any value is below the model checker's object bound, which
            # the machine has not.
            if b is UNBOUNDED and op in ("<", "<="):
                a = z3.BoolVal(True)
                continue
            a, b = width_of(a, b)
            a = {"<": z3.ULT, "<=": z3.ULE, ">": z3.UGT, ">=": z3.UGE}[op](a, b)
        return a

    def additive():
        a = unary()
        while peek() in ("+", "-"):
            op = take()
            b = unary()
            a, b = width_of(a, b)
            a = a + b if op == "+" else a - b
        return a

    def unary():
        if peek() == "!":
            take()
            return z3.Not(unary())
        if peek() == "(":
            take()
            a = conditional()
            take(")")
            return a
        token = take()
        if token.isdigit():
            return z3.BitVecVal(int(token), names["$width"])
        if token not in names:
            raise Defeated(f"the invariant names {token}, which the proof does not know")
        return names[token]

    result = conditional()
    if peek() is not None:
        raise Defeated(f"the invariant's '{text}': trailing '{peek()}'")
    return result


# ---- The build's DWARF: where each local is at an address. ----

def dwarf_locations(elf, entry, bias):
    """For the subprogram at ENTRY: each local's name to a list of (low, high,
    expression ops), addresses biased; and the locals' widths in bits."""
    if not elf.has_dwarf_info():
        raise Defeated("the file has no debug information")
    dwarf = elf.get_dwarf_info()
    from elftools.dwarf.locationlists import LocationParser, LocationExpr
    from elftools.dwarf.dwarf_expr import DWARFExprParser
    locations = dwarf.location_lists()
    parser = LocationParser(locations)
    expr = DWARFExprParser(dwarf.structs)
    for cu in dwarf.iter_CUs():
        for die in cu.iter_DIEs():
            if die.tag != "DW_TAG_subprogram" or "DW_AT_low_pc" not in die.attributes:
                continue
            if die.attributes["DW_AT_low_pc"].value != entry - bias and die.attributes["DW_AT_low_pc"].value != (entry - bias) & ~1:
                continue
            found, widths = {}, {}
            base = cu.get_top_DIE().attributes.get("DW_AT_low_pc")
            base = base.value if base else 0
            todo = list(die.iter_children())
            while todo:
                child = todo.pop()
                todo.extend(child.iter_children())
                if child.tag not in ("DW_TAG_variable", "DW_TAG_formal_parameter"):
                    continue
                # (An inlined or LTO-emitted DIE names its variable through
                # its abstract origin.)
                named = child
                if "DW_AT_name" not in named.attributes and "DW_AT_abstract_origin" in named.attributes:
                    named = named.get_DIE_from_attribute("DW_AT_abstract_origin")
                name = named.attributes.get("DW_AT_name")
                if not name or name.value.decode() not in LOCALS or "DW_AT_type" not in named.attributes:
                    continue
                name = name.value.decode()
                # (A pointer's size is the address size where its type
                # gives none, as clang's do.)
                type_die = named.get_DIE_from_attribute("DW_AT_type")
                while "DW_AT_byte_size" not in type_die.attributes and type_die.tag != "DW_TAG_pointer_type" \
                        and "DW_AT_type" in type_die.attributes:
                    type_die = type_die.get_DIE_from_attribute("DW_AT_type")
                size = type_die.attributes.get("DW_AT_byte_size")
                widths[name] = 8 * (size.value if size else cu["address_size"])
                if "DW_AT_location" not in child.attributes:
                    found.setdefault(name, [])
                    continue
                loc = parser.parse_from_attribute(child.attributes["DW_AT_location"], cu["version"], die=child)
                ranges = []
                if isinstance(loc, LocationExpr):
                    ranges.append((0, 1 << 64, expr.parse_expr(loc.loc_expr)))
                else:
                    for entry_ in loc:
                        if not hasattr(entry_, "loc_expr"):
                            if hasattr(entry_, "base_address"):
                                base = entry_.base_address
                            continue
                        low, high = entry_.begin_offset, entry_.end_offset
                        if not getattr(entry_, "is_absolute", False):
                            low, high = low + base, high + base
                        ranges.append((bias + low, bias + high, expr.parse_expr(entry_.loc_expr)))
                found[name] = ranges
            return found, widths
    raise Defeated("no DWARF subprogram at the routine's address")


class Proof:
    def __init__(self, image, symbol, zero_bound, invariant, emulated):
        self.image, self.zero_bound, self.invariant_text = image, zero_bound, invariant
        elf = image.elf
        if elf["e_machine"] not in ("EM_X86_64", "EM_386"):
            raise Defeated(f"{elf['e_machine']}: the proof models x86 alone")
        self.mode64 = elf["e_machine"] == "EM_X86_64"
        self.width = 64 if self.mode64 else 32
        self.bits = elf.elfclass
        self.word = self.width // 8
        self.regs = registers(self.mode64)
        self.ids = 0
        routine = image.symbol(re.escape(symbol))
        self.entry = image.bias + routine["st_value"]
        self.end = self.entry + routine["st_size"]
        self.sp0 = z3.BitVec("sp0", self.width)
        self.errp = z3.BitVec("errno_cell", self.bits)
        self.message = z3.BitVec("message", self.bits)
        self.length = z3.BitVec("length", self.bits)
        self.ssize_max = z3.BitVecVal((1 << (self.bits - 1)) - 1, self.bits)
        md = Cs(CS_ARCH_X86, CS_MODE_64 if self.mode64 else CS_MODE_32)
        md.detail = True
        self.md = md
        self.code = {}
        self.allowed = [(lo, hi) for lo, hi in emulated.code]
        self.stub_names = dict(emulated.stub_names)
        # The own primitive in a shared library stands for the C library's
        # __write here (machine_code.py checks it as the primitive it is).
        if emulated.own is not None:
            self.stub_names[emulated.own[0]] = "__write"
        self.locations, self.local_widths = dwarf_locations(elf, self.entry, image.bias)
        self.emulated = emulated
        self.obligations = []
        self.assumed = []
        self.inferred = {}
        self.placed = {}
        self.heads = self.loop_heads()

    def fresh_id(self):
        self.ids += 1
        return self.ids

    def fresh(self, name, width):
        return z3.BitVec(f"{name}#{self.fresh_id()}", width)

    def sp0_as(self, width):
        return fit(self.sp0, width)

    def is_errno_cell(self, address):
        return z3.is_true(z3.simplify(fit(address, self.bits) == self.errp)) or \
            z3.eq(z3.simplify(fit(address, self.bits)), self.errp)

    def image_bytes(self, address, size):
        for start, block in self.image.memory.items():
            if start <= address and address + size <= start + len(block):
                return bytes(block[address - start:address - start + size])
        return None

    def instruction(self, address):
        if address not in self.code:
            data = next((self.image_bytes(address, n) for n in range(16, 0, -1)
                         if self.image_bytes(address, n) is not None), None)
            if data is None:
                raise Defeated(f"code at {address:#x}, outside the file")
            insn = next(self.md.disasm(data, address), None)
            if insn is None:
                raise Defeated(f"no instruction at {address:#x}")
            self.code[address] = insn
        return self.code[address]

    def loop_heads(self):
        """The routine's loop headers: the targets of its back edges (an
        edge to an instruction that dominates its source), in the graph of
        the instructions its code runs through on the emulator's paths (the
        edges that run alone: abort's call does not return)."""
        edges, last = {}, [None]
        low, high = self.entry & ~1, self.end

        def hook(uc, address, size, data):
            if last[0] is not None:
                edges.setdefault(last[0], set()).add(address)
            last[0] = address

        handle = self.emulated.uc.hook_add(mc.uc_.UC_HOOK_CODE, hook, begin=low, end=high - 1)
        original = self.emulated.path

        def path(length, script):
            last[0] = None
            return original(length, script)

        self.emulated.path = path
        for _ in mc.enumerate_paths(self.emulated):
            pass
        self.emulated.path = original
        self.emulated.uc.hook_del(handle)
        # Dominators, by the iterative data-flow method.
        nodes = set(edges) | {t for ts in edges.values() for t in ts} | {low}
        preds = {n: set() for n in nodes}
        for a, ts in edges.items():
            for t in ts:
                preds[t].add(a)
        dom = {n: set(nodes) for n in nodes}
        dom[low] = {low}
        changed = True
        while changed:
            changed = False
            for n in sorted(nodes - {low}):
                new = set(nodes)
                for p in preds[n]:
                    new &= dom[p]
                new = (new if preds[n] else set()) | {n}
                if new != dom[n]:
                    dom[n], changed = new, True
        return sorted({t for a, ts in edges.items() for t in ts if t in dom[a]})

    # ---- Obligations. ----
    def obligation(self, state, goal, what):
        self.obligations.append((list(state.path) + list(self.assumed), goal, what, state.pc))

    def holds(self, assumptions, goal):
        solver = z3.Solver()
        solver.set("timeout", 20000)
        solver.add(*assumptions)
        solver.add(z3.Not(goal))
        result = solver.check()
        return result == z3.unsat, result

    # ---- Operands. ----
    def address_of(self, state, insn, op):
        mem = op.mem
        address = z3.BitVecVal(mem.disp, self.width)
        if mem.base == X86_REG_RIP:
            address = z3.BitVecVal(insn.address + insn.size + mem.disp, self.width)
        elif mem.base != X86_REG_INVALID:
            address = state.get(insn.reg_name(mem.base)) + mem.disp
        if mem.index != X86_REG_INVALID:
            address = address + state.get(insn.reg_name(mem.index)) * mem.scale
        return z3.simplify(address)

    def read(self, state, insn, op):
        if op.type == X86_OP_REG:
            return state.get(insn.reg_name(op.reg))
        if op.type == X86_OP_IMM:
            return z3.BitVecVal(op.imm & ((1 << (8 * op.size)) - 1), 8 * op.size)
        if op.type == X86_OP_MEM:
            return state.load(self.address_of(state, insn, op), op.size)
        raise Defeated(f"an operand of {insn.mnemonic}")

    def write(self, state, insn, op, value):
        if op.type == X86_OP_REG:
            state.set(insn.reg_name(op.reg), value)
        elif op.type == X86_OP_MEM:
            state.store(self.address_of(state, insn, op), value, op.size)
        else:
            raise Defeated(f"a write to an operand of {insn.mnemonic}")

    def push(self, state, value):
        sp = "rsp" if self.mode64 else "esp"
        state.set(sp, state.get(sp) - self.word)
        state.store(state.get(sp), fit(value, self.width), self.word)

    def pop(self, state):
        sp = "rsp" if self.mode64 else "esp"
        value = state.load(state.get(sp), self.word)
        state.set(sp, state.get(sp) + self.word)
        return value

    # ---- The model's answers at the stubs. ----
    def arguments(self, state):
        if self.mode64:
            return [fit(state.get(r), self.bits) for r in ("rdi", "rsi", "rdx")]
        sp = state.get("esp")
        return [state.load(sp + 4 * (n + 1), 4) for n in range(3)]

    def call(self, state, name):
        """NAME's call at STATE: its rules as obligations, the model's answer;
        returns False where the path ends (abort)."""
        m = state.model
        args = self.arguments(state)
        result = None
        if name == "pthread_setcancelstate":
            self.obligation(state, fit(args[0], 32) == PTHREAD_CANCEL_DISABLE, "cancellation is disabled, never enabled")
            m.cancel = z3.BoolVal(True)
            result = z3.BitVecVal(0, 32)
        elif name == "strlen":
            self.obligation(state, z3.And(self.message != 0, args[0] == self.message, z3.Not(m.measured)),
                            "strlen measures the message once, never a null one")
            m.measured = z3.BoolVal(True)
            result = self.length
        elif name == "__errno_location":
            result = self.errp
        elif name == "abort":
            rest = self.length - m.T
            self.obligation(state, z3.And(m.cancel, z3.Or(rest == 0, m.Z == self.zero_bound, m.hard)),
                            "abort only where the writing may stop, cancellation disabled")
            m.done = True
            return False
        elif name == "__write":
            fd, buf, count = args
            rest = self.length - m.T
            want = z3.If(z3.ULT(rest, self.ssize_max), rest, self.ssize_max)
            for goal, what in ((fit(fd, 32) == 2, "each write is to descriptor 2"),
                               (m.cancel, "cancellation is disabled before a write"),
                               (z3.Or(m.measured, self.message == 0), "the message is measured before a write"),
                               (buf == self.message + m.T, "each write starts at the first byte not taken"),
                               (count == want, "each write offers the rest, at most SSIZE_MAX"),
                               (rest != 0, "no write once nothing remains"),
                               (z3.Not(m.hard), "no write after an error other than EINTR"),
                               (z3.ULT(m.Z, self.zero_bound), "no write after the bound of zero results")):
                self.obligation(state, goal, what)
            r = self.fresh("result", self.bits)
            state.path.append(z3.Or(r == -1, z3.And(r >= 0, z3.ULE(r, count))))
            errno = self.fresh("errno", 32)
            positive, zero = r > 0, r == 0
            m.T = z3.If(positive, m.T + r, m.T)
            m.Z = z3.If(positive, z3.BitVecVal(0, 32), z3.If(zero, m.Z + 1, m.Z))
            m.hard = z3.Or(m.hard, z3.And(r < 0, errno != EINTR))
            m.negative = r < 0
            m.errno = errno
            result = r
        else:
            raise Defeated(f"a call of {name}")
        # The call's effect on the caller's registers: the result (an int's
        # upper half any value; x32's 32-bit results zero-extended, as its
        # ABI has them); the others it may change, any values.
        if self.mode64:
            for reg in ("rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11"):
                state.regs[reg] = self.fresh(reg, 64)
            if result.size() == 64:
                state.regs["rax"] = result
            elif self.bits == 32:
                state.regs["rax"] = z3.ZeroExt(64 - result.size(), result)
            else:
                state.regs["rax"] = z3.Concat(self.fresh("upper", 64 - result.size()), result)
        else:
            for reg in ("ecx", "edx"):
                state.regs[reg] = self.fresh(reg, 32)
            state.set("eax", fit(result, 32))
        state.flags = None
        return True

    # ---- Running a path. ----
    def step(self, state):
        """One instruction: returns the states that follow (two at a branch)."""
        address = state.pc
        if address in self.stub_names or (address | 1) in self.stub_names:
            name = self.stub_names.get(address) or self.stub_names[address | 1]
            # (The arguments are read before the return address goes.)
            if not self.call(state, name):
                return []
            back = z3.simplify(self.pop(state))
            if not z3.is_bv_value(back):
                raise Defeated(f"a return from {name} to {back}")
            state.pc = back.as_long()
            return [state]
        if not any(lo <= address < hi for lo, hi in self.allowed):
            self.obligation(state, z3.BoolVal(False), f"code at {address:#x} runs, outside the routine")
            return []
        insn = self.instruction(address)
        m, ops = insn.mnemonic, insn.operands
        nxt = address + insn.size
        state.pc = nxt
        if m in ("nop", "endbr64", "endbr32") or m.startswith("nop"):
            return [state]
        if m == "push":
            self.push(state, fit(self.read(state, insn, ops[0]), self.width))
        elif m == "pop":
            self.write(state, insn, ops[0], self.pop(state))
        elif m in ("mov", "movabs"):
            self.write(state, insn, ops[0], fit(self.read(state, insn, ops[1]), 8 * ops[0].size))
        elif m == "movzx":
            self.write(state, insn, ops[0], z3.ZeroExt(8 * ops[0].size - 8 * ops[1].size, self.read(state, insn, ops[1])))
        elif m in ("movsx", "movsxd"):
            self.write(state, insn, ops[0], z3.SignExt(8 * ops[0].size - 8 * ops[1].size, self.read(state, insn, ops[1])))
        elif m == "lea":
            self.write(state, insn, ops[0], fit(self.address_of(state, insn, ops[1]), 8 * ops[0].size))
        elif m in ("add", "sub", "cmp"):
            a = self.read(state, insn, ops[0])
            b = z3.SignExt(a.size() - 8 * ops[1].size, self.read(state, insn, ops[1])) if ops[1].size < ops[0].size \
                else self.read(state, insn, ops[1])
            res = z3.simplify(a + b if m == "add" else a - b)
            state.flags = ("add" if m == "add" else "sub", a, b, res)
            if m != "cmp":
                self.write(state, insn, ops[0], res)
        elif m in ("inc", "dec"):
            a = self.read(state, insn, ops[0])
            res = z3.simplify(a + 1 if m == "inc" else a - 1)
            state.flags = (m, a, None, res)
            self.write(state, insn, ops[0], res)
        elif m in ("xor", "and", "or", "test"):
            a = self.read(state, insn, ops[0])
            b = self.read(state, insn, ops[1])
            if b.size() < a.size():
                b = z3.SignExt(a.size() - b.size(), b)
            res = z3.simplify({"xor": a ^ b, "and": a & b, "or": a | b, "test": a & b}[m])
            state.flags = ("logic", a, b, res)
            if m != "test":
                self.write(state, insn, ops[0], res)
        elif m.startswith("set") and len(ops) == 1:
            c = condition(state.flags, m[3:])
            self.write(state, insn, ops[0], z3.If(c, z3.BitVecVal(1, 8), z3.BitVecVal(0, 8)))
        elif m.startswith("cmov"):
            c = condition(state.flags, m[4:])
            self.write(state, insn, ops[0], z3.If(c, self.read(state, insn, ops[1]), self.read(state, insn, ops[0])))
        elif m == "jmp":
            target = z3.simplify(self.read(state, insn, ops[0])) if ops[0].type != X86_OP_IMM else None
            state.pc = ops[0].imm if target is None else self.concrete(target, "a jump", state)
        elif m.startswith("j"):
            c = condition(state.flags, m[1:])
            taken, fallen = state, state.copy()
            taken.pc, fallen.pc = ops[0].imm, nxt
            taken.path.append(c)
            fallen.path.append(z3.Not(c))
            return [s for s in (taken, fallen) if self.feasible(s)]
        elif m == "call":
            target = ops[0].imm if ops[0].type == X86_OP_IMM else \
                self.concrete(self.read(state, insn, ops[0]), "a call", state)
            self.push(state, z3.BitVecVal(nxt, self.width))
            state.pc = target
        elif m == "ret":
            back = z3.simplify(self.pop(state))
            self.obligation(state, z3.BoolVal(False), "the routine returns") if not z3.is_bv_value(back) else None
            if not z3.is_bv_value(back):
                return []
            state.pc = back.as_long()
        else:
            raise Defeated(f"the instruction '{m} {insn.op_str}' at {address:#x}, which the proof does not model")
        return [state]

    def pin(self, state, value):
        """VALUE, where the path's conditions leave it one value (a hoisted
        call target, a GOT base kept in a register): that value; else None."""
        value = z3.simplify(value)
        if z3.is_bv_value(value):
            return value
        solver = z3.Solver()
        solver.set("timeout", 20000)
        solver.add(*state.path)
        if solver.check() != z3.sat:
            return None
        v = solver.model().eval(value, model_completion=True)
        solver.add(value != v)
        return v if solver.check() == z3.unsat else None

    def concrete(self, value, what, state=None):
        pinned = self.pin(state, value) if state is not None else z3.simplify(value)
        if pinned is None or not z3.is_bv_value(pinned):
            raise Defeated(f"{what} to {z3.simplify(value)}, no fixed address")
        return pinned.as_long()

    def feasible(self, state):
        solver = z3.Solver()
        solver.set("timeout", 20000)
        solver.add(*state.path, *self.assumed)
        return solver.check() != z3.unsat

    def explore(self, start, arrive):
        """Runs START to every loop head (arrive(state, head)) or abort."""
        todo = [start]
        while todo:
            state = todo.pop()
            state.steps += 1
            if state.steps > PATH_STEPS:
                raise Defeated(f"a path of {PATH_STEPS} instructions from a loop head meets none")
            if state.steps > 1 and state.pc in self.heads:
                arrive(state, state.pc)
                continue
            todo.extend(self.step(state))

    # ---- Where the locals are at a loop head. ----
    def local(self, state, name, head):
        for low, high, ops in self.locations.get(name, []):
            if low <= head < high:
                self.placed[(head, name)] = "DWARF"
                return self.location_value(state, ops, name)
        # Optimized DWARF may leave a live local without a location at the
        # head: then the one register or stack word that holds its value on
        # every run there stands for it (and the proof, if wrong, fails).
        if name in self.inferred.get(head, {}):
            label, where = self.inferred[head][name]
            self.placed[(head, name)] = f"the runs ({label})"
            return fit(where(state), self.local_widths[name])
        raise Defeated(f"{name} has no location at the loop head {head:#x}, in DWARF or on the runs")

    def location_value(self, state, ops, name):
        """The value of a DWARF location expression at STATE: a register; or
        a small stack machine's result, a value (DW_OP_stack_value) or the
        address of one."""
        names = DWARF_REGISTERS[self.mode64]
        width = self.local_widths[name]
        if len(ops) == 1 and re.fullmatch(r"DW_OP_reg\d+", ops[0].op_name):
            return fit(state.get(names[int(ops[0].op_name[9:])]), width)
        stack = []
        for op in ops:
            n = op.op_name
            if re.fullmatch(r"DW_OP_lit\d+", n):
                stack.append(z3.BitVecVal(int(n[9:]), self.width))
            elif n in ("DW_OP_constu", "DW_OP_consts", "DW_OP_const1u", "DW_OP_const2u", "DW_OP_const4u",
                       "DW_OP_const1s", "DW_OP_const2s", "DW_OP_const4s", "DW_OP_const8u", "DW_OP_const8s"):
                stack.append(z3.BitVecVal(op.args[0], self.width))
            elif re.fullmatch(r"DW_OP_breg\d+", n):
                stack.append(state.get(names[int(n[10:])]) + op.args[0])
            elif n == "DW_OP_fbreg":
                # The frame base is the CFA: the stack pointer before the call.
                stack.append(self.sp0 + self.word + op.args[0])
            elif n == "DW_OP_plus_uconst" and stack:
                stack.append(stack.pop() + op.args[0])
            elif n in ("DW_OP_plus", "DW_OP_minus") and len(stack) >= 2:
                b, a = stack.pop(), stack.pop()
                stack.append(a + b if n == "DW_OP_plus" else a - b)
            elif n == "DW_OP_stack_value" and len(stack) == 1:
                return fit(stack[0], width)
            else:
                raise Defeated(f"{name}'s location at a loop head is {' '.join(o.op_name for o in ops)}, "
                               "which the proof does not read")
        if len(stack) != 1:
            raise Defeated(f"{name}'s location {' '.join(o.op_name for o in ops)} leaves no address")
        return fit(state.load(z3.simplify(stack[0]), width // 8), width)


def main():
    zero_bound_h, loop_json, link, path = sys.argv[1:5]
    zero_bound = mc.zero_bound_of(zero_bound_h)
    invariant = json.load(open(loop_json))["functions"][0]["__libc_fatal"][0]["invariants"]
    status = 0
    try:
        for label, image, _, symbol, primitive in mc.library_images(path, link):
            if primitive:
                continue
            started = time.process_time()
            try:
                obligations, facts = prove(image, symbol, zero_bound, invariant)
            except Defeated as e:
                print(f"FAIL: {label}: the proof is defeated: {e}")
                status = 1
                continue
            print(f"ok: {label}: the loop's invariant and every rule proved for every length and result: "
                  f"{obligations} obligations; facts the build keeps beside the locals: {facts or 'none'} "
                  f"({time.process_time() - started:.1f} s)")
    except mc.Failure as e:
        print(f"FAIL: {path}: {e}")
        return 1
    return status


def prove(image, symbol, zero_bound, invariant):
    emulated = mc.Check(image, zero_bound)
    proof = Proof(image, symbol, zero_bound, invariant, emulated)
    if not proof.heads:
        raise Defeated("no loop in the routine")
    observations = observe(proof, emulated)
    candidates = {head: guesses(proof, head, observations[head]) for head in proof.heads}
    # Houdini: drop each guessed fact not kept by every path, until the
    # rest are; the invariant's own conjuncts must be kept.
    while True:
        proof.obligations, proof.assumed = [], []
        dropped = run_all(proof, candidates)
        if not dropped:
            break
        for head, fact in dropped:
            candidates[head] = [c for c in candidates[head] if c[0] != fact]
    failed = [(what, pc) for assumptions, goal, what, pc in proof.obligations if not proof.holds(assumptions, goal)[0]]
    if failed:
        what, pc = failed[0]
        raise Defeated(f"refuted at {pc:#x}: {what}")
    facts = sorted({c[0] for head in candidates for c in candidates[head]})
    placed = "; ".join(f"{name} at {head:#x} by {how}" for (head, name), how in sorted(proof.placed.items()))
    return len(proof.obligations), ", ".join(facts) + f"; the locals placed: {placed}"


def head_state(proof, head, candidates):
    """A loop head's state: anything the invariant and the kept facts allow."""
    state = State(proof)
    state.pc = head
    state.model = Model(proof, fresh=True)
    # The stack pointer where every path reaches the head.
    sp = "rsp" if proof.mode64 else "esp"
    state.set(sp, proof.sp0 + proof.head_sp[head])
    state.path = [z3.Implies(proof.message == 0, proof.length == 0)]
    state.path.append(invariant_at(proof, state, head))
    for name, fact in candidates:
        state.path.append(fact(state))
    return state


def invariant_at(proof, state, head):
    m = state.model
    names = {"taken": m.T, "length": proof.length, "message": proof.message, "zeros": m.Z,
             "max_zero_writes": z3.BitVecVal(proof.zero_bound, 32), "hard_error": m.hard,
             "cancel_disabled": m.cancel, "measured": m.measured, "$width": proof.bits,
             "__CPROVER_max_malloc_size": UNBOUNDED,
             # The harness's check that errno stays as the last write set it:
             # the machine's model sets it there alone.
             "thread_errno": z3.BitVecVal(0, 32), "errno_set": z3.BitVecVal(0, 32)}
    for name in LOCALS:
        names[name] = proof.local(state, name, head)
    return parse_invariant(proof.invariant_text, names)


def run_all(proof, candidates):
    """Every path from the entry and from each loop head; the obligations
    collected in proof.obligations; returns the guessed facts a path does
    not keep, (head, name)."""
    dropped = set()
    proof.head_sp = getattr(proof, "head_sp", {})

    def arrive(state, head):
        offset = state.stack_offset(state.get("rsp" if proof.mode64 else "esp"))
        if offset is None or proof.head_sp.setdefault(head, offset) != offset:
            raise Defeated(f"the stack pointer differs between paths to the loop head {head:#x}")
        parts, todo = [], [invariant_at(proof, state, head)]
        while todo:
            part = todo.pop()
            if z3.is_and(part):
                todo.extend(part.children())
            else:
                parts.append(part)
        for part in parts:
            proof.obligation(state, part, f"the invariant at the loop head {head:#x}: "
                             + " ".join(str(part).split())[:200])
        for name, fact in candidates[head]:
            if not proof.holds(state.path, fact(state))[0]:
                dropped.add((head, name))

    start = State(proof)
    start.pc = proof.entry
    start.model = Model(proof, fresh=False)
    start.path = [z3.Implies(proof.message == 0, proof.length == 0)]
    proof.assumed = []
    sp = "rsp" if proof.mode64 else "esp"
    start.set(sp, proof.sp0)
    start.memory[0] = (z3.BitVecVal(mc.RETURN, proof.width), proof.word)
    if proof.mode64:
        start.set("rdi", fit(proof.message, 64))
    else:
        start.memory[4] = (proof.message, 4)
    proof.explore(start, arrive)
    # Each head once its stack pointer is known, from the entry's paths or
    # another head's.
    done = set()
    while True:
        ready = [head for head in proof.heads if head in proof.head_sp and head not in done]
        if not ready:
            break
        done.add(ready[0])
        proof.explore(head_state(proof, ready[0], candidates[ready[0]]), arrive)
    for head in proof.heads:
        if head not in done:
            raise Defeated(f"no path from the entry reaches the loop head {head:#x}")
    return dropped


# ---- The facts a build keeps besides its locals, guessed from concrete runs. ----

def observe(proof, emulated):
    """At each loop head, on the emulator's paths: the registers, the stack
    words near the stack pointer, and the model's state."""
    seen = {head: [] for head in proof.heads}
    import unicorn.x86_const as c
    names = (["rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"]
             if proof.mode64 else ["eax", "ebx", "ecx", "edx", "esi", "edi", "ebp"])
    ids = {n: getattr(c, f"UC_X86_REG_{n.upper()}") for n in names + ["rsp" if proof.mode64 else "esp"]}
    sp_name = "rsp" if proof.mode64 else "esp"

    def hook(uc, address, size, data):
        run = emulated.run
        if run.length is None or run.length > 1 << 20:
            return
        sp = uc.reg_read(ids[sp_name])
        words = {k: int.from_bytes(uc.mem_read(sp + k, proof.word), "little") for k in range(0, 64, proof.word)}
        seen[address].append(({n: uc.reg_read(ids[n]) for n in names}, words, run.taken, run.zeros, run.length,
                              run.message, run.stopped))

    for head in proof.heads:
        emulated.uc.hook_add(mc.uc_.UC_HOOK_CODE, hook, begin=head, end=head)
    for length, script, run in mc.enumerate_paths(emulated):
        if run.error:
            raise Defeated(f"a run breaks a rule first (machine_code.py's check): {run.error}")
    return seen


def guesses(proof, head, seen):
    """Candidate facts at HEAD: a register or stack word equal to one of the
    model's terms, or to a constant, on every observation."""
    if not seen:
        return []
    b = proof.bits
    mask = (1 << b) - 1
    smax = (1 << (b - 1)) - 1
    terms = {
        "cursor": (lambda o: (o[5] + o[2]) & mask, lambda s: proof.message + s.model.T),
        "remaining": (lambda o: (o[4] - o[2]) & mask, lambda s: proof.length - s.model.T),
        "the count offered": (lambda o: min(o[4] - o[2], smax),
                              lambda s: z3.If(z3.ULT(proof.length - s.model.T, proof.ssize_max),
                                              proof.length - s.model.T, proof.ssize_max)),
        "the message": (lambda o: o[5], lambda s: proof.message),
        "the length": (lambda o: o[4], lambda s: proof.length),
        "zeros": (lambda o: o[3], lambda s: fit(s.model.Z, b)),
    }
    # Which local each term is, where DWARF gives the local no location.
    local_terms = {"cursor": "cursor", "remaining": "remaining", "zero_writes": "zeros"}
    found = []
    locations = [("reg", n) for n in seen[0][0]] + [("stack", k) for k in seen[0][1]]
    for kind, where in locations:
        values = [(o[0][where] if kind == "reg" else o[1][where]) & mask for o in seen]

        def loc(state, kind=kind, where=where):
            sp = state.get("rsp" if proof.mode64 else "esp")
            value = state.get(where) if kind == "reg" else state.load(sp + where, proof.word)
            return fit(value, b)

        label = where if kind == "reg" else f"[sp+{where}]"
        for term, (concrete, symbolic) in terms.items():
            width = 32 if term == "zeros" else b
            if all(v & ((1 << width) - 1) == concrete(o) for v, o in zip(values, seen)):
                if term == "zeros":
                    found.append((f"{label} = {term}", lambda s, loc=loc: fit(loc(s), 32) == s.model.Z))
                else:
                    found.append((f"{label} = {term}", lambda s, loc=loc, symbolic=symbolic: loc(s) == symbolic(s)))
                for local, local_term in local_terms.items():
                    if local_term == term and local not in proof.inferred.setdefault(head, {}):
                        proof.inferred[head][local] = (label, loc)
        if len(set(values)) == 1:
            value = values[0]
            found.append((f"{label} = {value:#x}", lambda s, loc=loc, value=value: loc(s) == value))
    # Facts of the model's state the loop head may keep.
    if all(o[4] - o[2] != 0 for o in seen):
        found.append(("something remains", lambda s: proof.length - s.model.T != 0))
    return found


if __name__ == "__main__":
    sys.exit(main())
