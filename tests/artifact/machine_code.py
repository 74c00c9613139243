#!/usr/bin/python3
# machine_code.py - the compiled __libc_fatal of a library file, run in an emulator (unicorn) with its
# five calls answered here, against the write loop's rules, path by path.
# SPDX-License-Identifier: MIT
# Usage: machine_code.py ZERO_BOUND_H LINK OBJDUMP FILE
#   FILE: the shared library, or the archive, whose members that define the routine are each
#   linked alone by LINK (the target's compiler and its flags, one argument) into a static
#   program in which every call the member makes has an address of its own here.
#   OBJDUMP: the target's, to read the routine's instructions.
#
# The routine is found by its symbol in FILE (the archive's pinned copy by
# its versioned name); nothing else of FILE runs but the PLT entries and
# position thunks its calls pass through.  Each path gives the routine a
# message (an address and a length; no byte of it is read here) and a
# script of write results; the routine's calls are checked against a model
# of the rules as they come:
#   - pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, ...) before the first
#     write, and never any other state;
#   - strlen once, of the message, before the first write; never of a null
#     one;
#   - each write of descriptor 2, from the first byte not yet taken, of the
#     rest or SSIZE_MAX if less;
#   - the error number read only after a negative result; EINTR offered
#     again and not counted; a zero result offered again, up to the zero
#     bound in a row since the last byte taken; any other error the end;
#   - abort once the model says so, and no other way out: no return, no
#     system call, no store but to the stack, no other code.
# The paths: every script of up to DEPTH results of the five kinds (0,
# EINTR, short, whole, an error) for messages of up to LENGTH bytes, each
# script then answered "whole"; the zero bound's runs; and lengths past
# SSIZE_MAX up to SIZE_MAX.
import io
import itertools
import os
import re
import subprocess
import sys
import tempfile
import time
import types
import warnings

# Debian 12's unicorn imports distutils.sysconfig and pkg_resources, and
# uses nothing of either; a system without them (a clean chroot: Debian
# 13 has no distutils) gets empty ones.
for module in ("distutils", "distutils.sysconfig", "pkg_resources"):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            __import__(module)
    except ImportError:
        sys.modules[module] = types.ModuleType(module)
import unicorn as uc_
from elftools.elf.elffile import ELFFile
from elftools.elf.relocation import RelocationSection
from elftools.elf.dynamic import DynamicSection

LENGTH, DEPTH = 5, 5
EINTR, EIO = 4, 5
PTHREAD_CANCEL_DISABLE = 1
PRIMITIVES = ("__write", "strlen", "abort", "__errno_location", "pthread_setcancelstate")
# What the linker defines for position-independent code: the GOT's
# address, and MIPS's global pointer.
LINKER_SYMBOLS = ("_GLOBAL_OFFSET_TABLE_", "_gp_disp", "__gnu_local_gp")
# The archive's own primitive, where it carries one, under the name the
# routine's member calls it by.
OWN_WRITE = "__libc_fatal_write"

# Where things lie in the emulator: the calls' addresses (near enough to
# any program's code for a direct call), the message, the error number,
# the stack, a shared library's load address, and the address the routine
# would return to.
STUBS = 0x00800000
MESSAGE = 0x20000001
ERRNO = 0x21000000
STACK, STACK_SIZE = 0x30000000, 0x10000
LOAD_BIAS = 0x10000000
RETURN = 0x00900000
# Instructions a path may take between two calls: past that, it loops.
STEPS = 20000


def arch_of(elf):
    """The emulator's view of FILE's machine: unicorn's arch and mode, and the
    calling convention (argument registers or the stack, result, link)."""
    machine, bits = elf["e_machine"], elf.elfclass
    little = elf.little_endian
    endian = uc_.UC_MODE_LITTLE_ENDIAN if little else uc_.UC_MODE_BIG_ENDIAN
    if machine == "EM_X86_64":
        from unicorn import x86_const as c
        # (x32 too: 32-bit pointers, but a call pushes 8 bytes.)
        return dict(uc=(uc_.UC_ARCH_X86, uc_.UC_MODE_64), args=[c.UC_X86_REG_RDI, c.UC_X86_REG_RSI,
                    c.UC_X86_REG_RDX], ret=c.UC_X86_REG_RAX, sp=c.UC_X86_REG_RSP, pc=c.UC_X86_REG_RIP,
                    link=None, bits=bits, little=little, stack_word=8)
    if machine == "EM_386":
        from unicorn import x86_const as c
        return dict(uc=(uc_.UC_ARCH_X86, uc_.UC_MODE_32), args=None, ret=c.UC_X86_REG_EAX,
                    sp=c.UC_X86_REG_ESP, pc=c.UC_X86_REG_EIP, link=None, bits=bits, little=little, stack_word=4)
    if machine == "EM_AARCH64":
        from unicorn import arm64_const as c
        return dict(uc=(uc_.UC_ARCH_ARM64, uc_.UC_MODE_ARM | endian), args=[c.UC_ARM64_REG_X0,
                    c.UC_ARM64_REG_X1, c.UC_ARM64_REG_X2], ret=c.UC_ARM64_REG_X0, sp=c.UC_ARM64_REG_SP,
                    pc=c.UC_ARM64_REG_PC, link=c.UC_ARM64_REG_X30, bits=bits, little=little)
    if machine == "EM_ARM":
        from unicorn import arm_const as c
        return dict(uc=(uc_.UC_ARCH_ARM, uc_.UC_MODE_ARM | endian), args=[c.UC_ARM_REG_R0,
                    c.UC_ARM_REG_R1, c.UC_ARM_REG_R2], ret=c.UC_ARM_REG_R0, sp=c.UC_ARM_REG_SP,
                    pc=c.UC_ARM_REG_PC, link=c.UC_ARM_REG_LR, bits=bits, little=little)
    if machine == "EM_RISCV" and bits == 64:
        from unicorn import riscv_const as c
        return dict(uc=(uc_.UC_ARCH_RISCV, uc_.UC_MODE_RISCV64), args=[c.UC_RISCV_REG_A0,
                    c.UC_RISCV_REG_A1, c.UC_RISCV_REG_A2], ret=c.UC_RISCV_REG_A0, sp=c.UC_RISCV_REG_SP,
                    pc=c.UC_RISCV_REG_PC, link=c.UC_RISCV_REG_RA, bits=bits, little=little,
                    cpu=c.UC_CPU_RISCV64_SIFIVE_U54)
    if machine == "EM_S390" and bits == 64:
        from unicorn import s390x_const as c
        return dict(uc=(uc_.UC_ARCH_S390X, uc_.UC_MODE_BIG_ENDIAN), args=[c.UC_S390X_REG_R2,
                    c.UC_S390X_REG_R3, c.UC_S390X_REG_R4], ret=c.UC_S390X_REG_R2, sp=c.UC_S390X_REG_R15,
                    pc=c.UC_S390X_REG_PC, link=c.UC_S390X_REG_R14, bits=bits, little=little,
                    mask=(c.UC_S390X_REG_PSWM, 0x180000000))
    if machine == "EM_MIPS":
        from unicorn import mips_const as c
        mode = uc_.UC_MODE_MIPS64 if bits == 64 else uc_.UC_MODE_MIPS32
        return dict(uc=(uc_.UC_ARCH_MIPS, mode | endian), args=[c.UC_MIPS_REG_A0, c.UC_MIPS_REG_A1,
                    c.UC_MIPS_REG_A2], ret=c.UC_MIPS_REG_V0, sp=c.UC_MIPS_REG_SP, pc=c.UC_MIPS_REG_PC,
                    link=c.UC_MIPS_REG_RA, entry=c.UC_MIPS_REG_T9, bits=bits, little=little,
                    **({"cpu": c.UC_CPU_MIPS64_MIPS64R2_GENERIC} if bits == 64 else {}))
    return None


def kernel_of(elf):
    """The kernel's write system call on FILE's machine (syscall(2)): its
    number, and the registers of the number, the arguments and the result;
    on MIPS, the register that flags an error (the result then the positive
    error number)."""
    machine, bits = elf["e_machine"], elf.elfclass
    if machine == "EM_X86_64":
        from unicorn import x86_const as c
        # x32's numbers are x86_64's with __X32_SYSCALL_BIT.
        return dict(write=1 if bits == 64 else 0x40000000 | 1, number=c.UC_X86_REG_RAX, args=[c.UC_X86_REG_RDI, c.UC_X86_REG_RSI,
                    c.UC_X86_REG_RDX], result=c.UC_X86_REG_RAX, flag=None)
    if machine == "EM_386":
        from unicorn import x86_const as c
        return dict(write=4, number=c.UC_X86_REG_EAX, args=[c.UC_X86_REG_EBX, c.UC_X86_REG_ECX,
                    c.UC_X86_REG_EDX], result=c.UC_X86_REG_EAX, flag=None)
    if machine == "EM_AARCH64":
        from unicorn import arm64_const as c
        return dict(write=64, number=c.UC_ARM64_REG_X8, args=[c.UC_ARM64_REG_X0, c.UC_ARM64_REG_X1,
                    c.UC_ARM64_REG_X2], result=c.UC_ARM64_REG_X0, flag=None)
    if machine == "EM_ARM":
        from unicorn import arm_const as c
        return dict(write=4, number=c.UC_ARM_REG_R7, args=[c.UC_ARM_REG_R0, c.UC_ARM_REG_R1,
                    c.UC_ARM_REG_R2], result=c.UC_ARM_REG_R0, flag=None)
    if machine == "EM_RISCV":
        from unicorn import riscv_const as c
        return dict(write=64, number=c.UC_RISCV_REG_A7, args=[c.UC_RISCV_REG_A0, c.UC_RISCV_REG_A1,
                    c.UC_RISCV_REG_A2], result=c.UC_RISCV_REG_A0, flag=None)
    if machine == "EM_S390":
        from unicorn import s390x_const as c
        return dict(write=4, number=c.UC_S390X_REG_R1, args=[c.UC_S390X_REG_R2, c.UC_S390X_REG_R3,
                    c.UC_S390X_REG_R4], result=c.UC_S390X_REG_R2, flag=None)
    if machine == "EM_MIPS":
        from unicorn import mips_const as c
        return dict(write=5001 if bits == 64 else 4004, number=c.UC_MIPS_REG_V0, args=[c.UC_MIPS_REG_A0,
                    c.UC_MIPS_REG_A1, c.UC_MIPS_REG_A2], result=c.UC_MIPS_REG_V0, flag=c.UC_MIPS_REG_A3)
    return None


# The dynamic relocations a shared library's calls and addresses need,
# by machine: RELATIVE (the load address plus the addend), SLOT (the
# symbol's address: GLOB_DAT, JUMP_SLOT) and ABS (the symbol's address
# plus the addend).
RELOCATIONS = {
    "EM_X86_64": dict(RELATIVE={8}, SLOT={6, 7}, ABS={1}),
    "EM_386": dict(RELATIVE={8}, SLOT={6, 7}, ABS={1}),
    "EM_AARCH64": dict(RELATIVE={1027}, SLOT={1025, 1026}, ABS={257}),
    "EM_ARM": dict(RELATIVE={23}, SLOT={21, 22}, ABS={2}),
    "EM_RISCV": dict(RELATIVE={3}, SLOT={5}, ABS={2}),
    "EM_S390": dict(RELATIVE={12}, SLOT={10, 11}, ABS={22}),
    "EM_MIPS": dict(RELATIVE={3, 0x1203}, SLOT={127}, ABS=set()),
}


class Failure(Exception):
    pass


class Image:
    """A file's loadable segments, placed at BIAS, its calls bound to STUBS."""

    def __init__(self, path, bias, stubs):
        self.path, self.bias = path, bias
        with open(path, "rb") as f:
            self.data = f.read()
        self.elf = ELFFile(io.BytesIO(self.data))
        self.arch = arch_of(self.elf)
        self.word = self.elf.elfclass // 8
        self.order = "little" if self.elf.little_endian else "big"
        self.segments = [s for s in self.elf.iter_segments() if s["p_type"] == "PT_LOAD"]
        self.memory = {}
        for s in self.segments:
            start = bias + s["p_vaddr"]
            self.memory[start] = bytearray(s.data()) + bytes(s["p_memsz"] - s["p_filesz"])
        self.stubs = stubs
        self.imports = {sym.name for sym in self.symbols() if sym["st_shndx"] == "SHN_UNDEF"}
        if self.elf["e_type"] == "ET_DYN":
            self.relocate()

    def symbols(self):
        for name in (".symtab", ".dynsym"):
            table = self.elf.get_section_by_name(name)
            if table:
                yield from table.iter_symbols()

    def symbol(self, pattern):
        for sym in self.symbols():
            if re.fullmatch(pattern, sym.name) and sym["st_shndx"] != "SHN_UNDEF" and sym["st_value"]:
                return sym
        return None

    def store(self, address, value):
        for start, block in self.memory.items():
            if start <= address < start + len(block):
                at = address - start
                block[at:at + self.word] = (value % (1 << 8 * self.word)).to_bytes(self.word, self.order)
                return
        raise Failure(f"relocation at {address:#x}, outside the file's segments")

    def load(self, address):
        for start, block in self.memory.items():
            if start <= address < start + len(block):
                at = address - start
                return int.from_bytes(block[at:at + self.word], self.order)
        raise Failure(f"relocation at {address:#x}, outside the file's segments")

    def value_of(self, sym):
        """A symbol's address here: one of the calls', the file's own, or none."""
        if sym.name in self.stubs:
            return self.stubs[sym.name]
        if sym["st_shndx"] != "SHN_UNDEF":
            return self.bias + sym["st_value"]
        return 0   # the file's other imports: a call there reaches nothing

    def relocate(self):
        machine = self.elf["e_machine"]
        kinds = RELOCATIONS.get(machine)
        if kinds is None:
            raise Failure(f"no relocations known for {machine}")
        for section in self.elf.iter_sections():
            if not isinstance(section, RelocationSection) or not section.name.startswith((".rel.", ".rela.")):
                continue
            if section["sh_link"] == 0:
                continue
            symtab = self.elf.get_section(section["sh_link"])
            for rel in section.iter_relocations():
                kind, index, at = rel["r_info_type"], rel["r_info_sym"], self.bias + rel["r_offset"]
                addend = rel["r_addend"] if rel.is_RELA() else self.load(at)
                if kind in kinds["RELATIVE"] and index == 0:
                    self.store(at, self.bias + addend)
                elif kind in kinds["SLOT"]:
                    self.store(at, self.value_of(symtab.get_symbol(index)))
                elif kind in kinds["ABS"] or kind in kinds["RELATIVE"]:
                    self.store(at, self.value_of(symtab.get_symbol(index)) + addend)
        if machine == "EM_MIPS":
            self.mips_got()

    def mips_got(self):
        """MIPS binds through the GOT without relocations: its local part
        moves with the load address, its global part holds the dynamic
        symbols from DT_MIPS_GOTSYM on."""
        dynamic = next(s for s in self.elf.iter_sections() if isinstance(s, DynamicSection))
        tags = {t.entry.d_tag: t.entry.d_val for t in dynamic.iter_tags()}
        got = self.bias + tags["DT_PLTGOT"]
        local, first = tags["DT_MIPS_LOCAL_GOTNO"], tags["DT_MIPS_GOTSYM"]
        for i in range(local):
            self.store(got + i * self.word, self.load(got + i * self.word) + self.bias)
        dynsym = self.elf.get_section_by_name(".dynsym")
        for i in range(first, dynsym.num_symbols()):
            self.store(got + (local + i - first) * self.word, self.value_of(dynsym.get_symbol(i)))

    def allowed_code(self):
        """Where the routine's calls may pass: its PLT entries and position thunks."""
        ranges = []
        for section in self.elf.iter_sections():
            if section.name in (".plt", ".plt.sec", ".plt.got", ".iplt", ".MIPS.stubs"):
                ranges.append((self.bias + section["sh_addr"], self.bias + section["sh_addr"] + section["sh_size"]))
        for sym in self.symbols():
            # A thunk's size may be lost in the link: its two instructions.
            if "get_pc_thunk" in sym.name and sym["st_value"]:
                start = self.bias + sym["st_value"]
                ranges.append((start, start + max(sym["st_size"], 4)))
            # The compiler's cold part of the routine is the routine.
            elif sym.name.startswith("__libc_fatal.") and sym["st_value"]:
                start = self.bias + (sym["st_value"] & ~1)
                ranges.append((start, start + sym["st_size"]))
        return ranges


class Run:
    """One path: the routine from its entry to abort, its calls checked
    against the model as they come."""

    def __init__(self, check, length, script):
        self.check, self.length, self.script = check, length, list(script)
        self.bits = check.arch["bits"]
        self.mask = (1 << self.bits) - 1
        self.ssize_max = (1 << (self.bits - 1)) - 1
        self.message = MESSAGE if length is not None else 0
        # A routine that measures the message itself reads its bytes.
        self.measured = check.inline_strlen
        self.taken = self.zeros = self.answered = 0
        self.cancel = self.negative = self.stopped = False
        self.asked_beyond = self.skip = False
        self.error, self.ended = None, False

    def remaining(self):
        return (self.length or 0) - self.taken

    def call(self, uc, name, args):
        """A call of NAME: checked, then answered (the result, or None for
        abort, which ends the path)."""
        if name == "pthread_setcancelstate":
            if args[0] & 0xffffffff != PTHREAD_CANCEL_DISABLE:
                raise Failure(f"pthread_setcancelstate({args[0] & 0xffffffff}): cancellation enabled")
            self.cancel = True
            return 0
        if name == "strlen":
            if self.message == 0:
                raise Failure("strlen of a null message")
            if args[0] != self.message:
                raise Failure(f"strlen({args[0]:#x}), not of the message {self.message:#x}")
            if self.measured:
                raise Failure("the message measured twice")
            self.measured = True
            return self.length
        if name == "__errno_location":
            return ERRNO
        if name == "abort":
            if self.message and not self.measured:
                raise Failure("abort before the message was measured")
            if self.remaining() and not self.stopped:
                raise Failure(f"abort with {self.remaining()} bytes to write, nothing stopping")
            self.ended = True
            return None
        if name == "__write":
            taken, errno = self.write(*args)
            if errno:
                uc.mem_write(ERRNO, errno.to_bytes(4, self.check.image.order))
                return self.mask   # -1
            return taken
        raise Failure(f"a call of {name}")

    def write(self, fd, buf, count):
        """A write: checked, and answered from the script: (the count taken,
        0) or (-1, the error number)."""
        fd &= 0xffffffff
        if not self.cancel:
            raise Failure("a write before cancellation was disabled")
        if self.message and not self.measured:
            raise Failure("a write before the message was measured")
        if self.stopped or self.remaining() == 0:
            raise Failure(f"a write after the stop ({self.remaining()} bytes left)")
        want = min(self.remaining(), self.ssize_max)
        expect = (self.message + self.taken) & self.mask
        if fd != 2 or buf != expect or count != want:
            raise Failure(f"write({fd}, {buf:#x}, {count}), not write(2, {expect:#x}, {want})")
        if self.answered < len(self.script):
            kind = self.script[self.answered]
            self.answered += 1
        else:
            kind = "whole"
            self.asked_beyond = True
        if kind == "short" and count < 2:
            self.skip = True     # the same path as "whole"
            kind = "whole"
        self.negative = kind in ("eintr", "error")
        if kind in ("whole", "short"):
            taken = count if kind == "whole" else count // 2
            self.taken += taken
            self.zeros = 0
            return taken, 0
        if kind == "zero":
            self.zeros += 1
            self.stopped = self.zeros == self.check.zero_bound
            return 0, 0
        self.stopped = kind == "error"
        return -1, EINTR if kind == "eintr" else EIO

    def system_call(self, uc):
        """The own primitive's system call, inside the routine's write: the
        write checked and answered in the kernel's form."""
        k = self.check.kernel
        if uc.reg_read(k["number"]) & 0xffffffff != k["write"]:
            raise Failure(f"system call {uc.reg_read(k['number'])}, not write's {k['write']}")
        taken, errno = self.write(*(uc.reg_read(r) & self.mask for r in k["args"]))
        kernel_answer(uc, k, -errno if errno else taken, self.mask)


def kernel_answer(uc, k, result, mask):
    """The kernel's RESULT (a count, or -errno) in the target's registers."""
    if k["flag"] is not None:
        error = -4095 <= result <= -1
        uc.reg_write(k["flag"], 1 if error else 0)
        result = -result if error else result
    uc.reg_write(k["result"], result & mask)


class PrimitiveRun:
    """One call of the own write primitive, the system call answered RESULT."""

    def __init__(self, check, count, result):
        self.check, self.count, self.result = check, count, result
        self.mask = (1 << check.arch["bits"]) - 1
        self.calls = 0
        self.negative = True   # a primitive may read the error number
        self.error, self.ended = None, False

    def call(self, uc, name, args):
        if name != "__errno_location":
            raise Failure(f"the primitive calls {name}")
        return ERRNO

    def system_call(self, uc):
        k = self.check.kernel
        number = uc.reg_read(k["number"]) & 0xffffffff
        fd, buf, count = (uc.reg_read(r) & self.mask for r in k["args"])
        self.calls += 1
        if self.calls > 1:
            raise Failure("two system calls")
        if number != k["write"] or fd & 0xffffffff != 2 or buf != MESSAGE or count != self.count:
            raise Failure(f"system call {number}({fd}, {buf:#x}, {count}), not {k['write']}(2, {MESSAGE:#x}, "
                          f"{self.count}), write's")
        kernel_answer(uc, k, self.result, self.mask)


class Check:
    """The emulator, loaded with an image, and its hooks: the calls at the
    stubs' addresses, which nothing maps, answered by the run; every other
    way out of the routine a breach."""

    def __init__(self, image, zero_bound, routine=r"__libc_fatal(@.*)?"):
        self.image, self.zero_bound = image, zero_bound
        self.arch = image.arch
        self.kernel = kernel_of(image.elf)
        self.primitive = routine != r"__libc_fatal(@.*)?"
        self.routine = image.symbol(routine)
        if self.routine is None:
            raise Failure(f"no {routine} in the file")
        self.entry = image.bias + self.routine["st_value"]
        start = self.entry & ~1
        self.code = [(start, start + self.routine["st_size"])] + image.allowed_code()
        # The own primitive inside a shared library: the routine's write,
        # its system call answered as the write.
        self.own = None
        own = image.symbol("__write")
        if own is not None:
            low = image.bias + (own["st_value"] & ~1)
            self.own = (low, low + own["st_size"])
            self.code.append(self.own)
        self.stub_names = {addr: name for name, addr in image.stubs.items() if name in PRIMITIVES}
        # The compiler may measure the message in line (clang on s390x):
        # then the message is bytes here, and no huge length can run.
        self.inline_strlen = not self.primitive and "strlen" not in image.imports
        self.uc = self.emulator()

    def emulator(self):
        a = self.arch
        uc = uc_.Uc(*a["uc"])
        if "cpu" in a:
            uc.ctl_set_cpu_model(a["cpu"])
        if "mask" in a:
            uc.reg_write(a["mask"][0], a["mask"][1])
        for start, block in self.image.memory.items():
            base = start & ~0xfff
            end = (start + len(block) + 0xfff) & ~0xfff
            try:
                uc.mem_map(base, end - base)
            except uc_.UcError:
                uc.mem_protect(base, end - base)   # a page two segments share
            uc.mem_write(start, bytes(block))
        uc.mem_map(MESSAGE & ~0xfff, 0x1000, uc_.UC_PROT_READ)
        uc.mem_map(ERRNO, 0x1000)
        uc.mem_map(STACK, STACK_SIZE)
        uc.hook_add(uc_.UC_HOOK_BLOCK, self.on_block)
        uc.hook_add(uc_.UC_HOOK_MEM_WRITE, self.on_store)
        uc.hook_add(uc_.UC_HOOK_MEM_READ, self.on_load, begin=ERRNO, end=ERRNO + 0xfff)
        uc.hook_add(uc_.UC_HOOK_INTR, self.on_interrupt)
        if a["uc"] == (uc_.UC_ARCH_X86, uc_.UC_MODE_64):
            from unicorn import x86_const as c
            uc.hook_add(uc_.UC_HOOK_INSN, self.on_syscall, None, 1, 0, c.UC_X86_INS_SYSCALL)
        uc.hook_add(uc_.UC_HOOK_MEM_UNMAPPED, self.on_unmapped)
        self.context = uc.context_save()
        return uc

    def inside(self, uc, where):
        return where is not None and where[0] <= uc.reg_read(self.arch["pc"]) & ~1 < where[1]

    # The hooks: each records the first breach, and stops the emulator.
    def breach(self, uc, why):
        if self.run.error is None:
            self.run.error = why
        uc.emu_stop()

    def on_block(self, uc, address, size, data):
        if not any(lo <= address < hi for lo, hi in self.code):
            self.breach(uc, f"code at {address:#x} ran, outside the routine and its calls' way")

    def on_store(self, uc, access, address, size, value, data):
        if ERRNO <= address < ERRNO + 4 and (self.primitive or self.inside(uc, self.own)):
            return
        if not STACK <= address < STACK + STACK_SIZE:
            self.breach(uc, f"a store of {size} bytes at {address:#x}, not on the stack")

    def on_load(self, uc, access, address, size, value, data):
        if not self.run.negative and not self.inside(uc, self.own):
            self.breach(uc, "the error number read after a result that was not negative")

    def on_interrupt(self, uc, number, data):
        # s390x takes a fetch from nothing for a program interruption.
        pc = uc.reg_read(self.arch["pc"]) & ~1
        if pc in self.stub_names or pc == RETURN:
            self.called, self.returned = self.stub_names.get(pc), pc == RETURN
            return uc.emu_stop()
        if not self.primitive and not self.inside(uc, self.own):
            return self.breach(uc, f"a system call or trap ({number}) in the routine")
        try:
            self.run.system_call(uc)
        except Failure as e:
            return self.breach(uc, str(e))
        # s390x's interruption leaves the address at the svc: past it.
        if self.arch["uc"][0] == uc_.UC_ARCH_S390X and uc.mem_read(pc, 1) == b"\x0a":
            uc.reg_write(self.arch["pc"], pc + 2)

    def on_syscall(self, uc, data):
        self.on_interrupt(uc, "syscall", data)

    def on_unmapped(self, uc, access, address, size, value, data):
        if access == uc_.UC_MEM_FETCH_UNMAPPED and address in self.stub_names:
            self.called = self.stub_names[address]
        elif access == uc_.UC_MEM_FETCH_UNMAPPED and address & ~1 == RETURN:
            self.returned = True
        elif self.run.error is None:
            self.run.error = f"an access to {address:#x}, which nothing maps"
        return False

    def args(self, uc):
        a = self.arch
        if a["args"] is None:   # i386: on the stack, above the return address
            sp = uc.reg_read(a["sp"])
            return [int.from_bytes(uc.mem_read(sp + 4 * (n + 1), 4), "little") for n in range(3)]
        return [uc.reg_read(r) for r in a["args"]]

    def start(self, run, args, errno=True):
        """Runs RUN from the entry with ARGS, answering its calls, until it
        ends (abort), returns, or breaks a rule; sets run.returned."""
        uc, a = self.uc, self.arch
        self.run = run
        run.returned = False
        uc.context_restore(self.context)
        uc.mem_write(STACK, bytes(STACK_SIZE))
        if getattr(run, "length", None) is not None and self.inline_strlen:
            uc.mem_write(MESSAGE, b"x" * run.length + b"\0")
        if errno:
            uc.mem_write(ERRNO, bytes(4))
        word = a.get("stack_word", a["bits"] // 8)
        sp = STACK + STACK_SIZE - 1024
        if a["link"] is None:
            # x86: the return address on the stack; i386's arguments above it.
            uc.mem_write(sp, RETURN.to_bytes(word, "little"))
        else:
            uc.reg_write(a["link"], RETURN)
        for n, value in enumerate(args):
            if a["args"] is None:
                uc.mem_write(sp + word * (n + 1), value.to_bytes(word, "little"))
            else:
                uc.reg_write(a["args"][n], value)
        if "entry" in a:
            uc.reg_write(a["entry"], self.entry)
        uc.reg_write(a["sp"], sp)
        pc = self.entry
        while run.error is None:
            self.called, self.returned = None, False
            try:
                uc.emu_start(pc, RETURN, count=STEPS)
            except uc_.UcError as e:
                if self.called is None and not self.returned:
                    run.error = run.error or f"the emulator stopped at {uc.reg_read(a['pc']):#x}: {e}"
            if run.error:
                break
            if self.returned or uc.reg_read(a["pc"]) & ~1 == RETURN:
                run.returned = True
                break
            if self.called is None:
                run.error = f"{STEPS} instructions without a call: a loop"
                break
            try:
                result = run.call(uc, self.called, self.args(uc))
            except Failure as e:
                run.error = str(e)
                break
            if result is None:
                break
            uc.reg_write(a["ret"], result & ((1 << a["bits"]) - 1))
            if a["link"] is None:
                sp = uc.reg_read(a["sp"])
                pc = int.from_bytes(uc.mem_read(sp, word), "little")
                uc.reg_write(a["sp"], sp + word)
            else:
                pc = uc.reg_read(a["link"])

    def path(self, length, script):
        """Runs one path of the routine; returns the Run, its error set on a
        breach."""
        run = Run(self, length, script)
        self.start(run, [run.message])
        if run.error is None and run.returned:
            run.error = "the routine returned"
        elif run.error is None and not run.ended:
            run.error = "the routine stopped without abort"
        return run

    def call_primitive(self, count, result):
        """The primitive called as write(2, MESSAGE, COUNT), the kernel
        answering RESULT: it returns RESULT, or -1 with the error number
        -RESULT for a result from -1 to -4095, the kernel's errors."""
        run = PrimitiveRun(self, count, result)
        self.uc.mem_write(ERRNO, (0x5a5a5a5a).to_bytes(4, self.image.order))
        self.start(run, [2, MESSAGE, count], errno=False)
        if run.error:
            return run.error
        if not run.returned:
            return "it did not return"
        mask = (1 << self.arch["bits"]) - 1
        got = self.uc.reg_read(self.arch["ret"]) & mask
        errno = int.from_bytes(self.uc.mem_read(ERRNO, 4), self.image.order)
        error = -4095 <= result <= -1
        want, want_errno = (mask, -result) if error else (result & mask, 0x5a5a5a5a)
        if run.calls != 1:
            return f"{run.calls} system calls"
        if got != want or errno != want_errno:
            return (f"the kernel's {result}: returned {got:#x} with error number {errno:#x}, not {want:#x} "
                    f"with {want_errno:#x}")
        return None


def enumerate_paths(check):
    """Every script of up to DEPTH results a length of up to LENGTH bytes
    reaches (a script extended only where the routine asked past it), the
    zero bound's scripts, and huge lengths.  Yields (length, script, run)."""
    kinds = ("zero", "eintr", "short", "whole", "error")
    yield None, (), check.path(None, ())
    for length in range(LENGTH + 1):
        todo = [()]
        while todo:
            script = todo.pop()
            run = check.path(length, script)
            if run.skip:
                continue
            yield length, script, run
            if run.error is None and run.asked_beyond and len(script) < DEPTH:
                todo.extend(script + (k,) for k in kinds)
    bound = check.zero_bound
    ssize_max = (1 << (check.arch["bits"] - 1)) - 1
    size_max = (1 << check.arch["bits"]) - 1
    huge = () if check.inline_strlen else (ssize_max + 1,)
    for length, script in itertools.product((3, LENGTH) + huge, (("zero",) * bound,
                   ("zero",) * (bound - 1) + ("eintr", "zero"),
                   ("zero",) * (bound - 1) + ("short",) + ("zero",) * (bound - 1),
                   ("eintr",) * (2 * bound) + ("whole",))):
        yield length, script, check.path(length, script)
    for length in () if check.inline_strlen else (ssize_max, ssize_max + 1, ssize_max + 2, size_max - 1, size_max):
        for script in ((), ("short", "eintr", "zero", "short"), ("whole", "error")):
            yield length, script, check.path(length, script)


def no_system_call(objdump, path, symbol):
    """The routine's instructions hold no system call or trap."""
    # (llvm-objdump names the option otherwise.)
    which = "--disassemble-symbols" if "llvm" in os.path.basename(objdump) else "--disassemble"
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", f"{which}={symbol}", path],
                         capture_output=True, text=True, check=True).stdout
    body = out.split(f"<{symbol}>:", 1)
    if len(body) < 2:
        raise Failure(f"{objdump} shows no {symbol}")
    traps = re.findall(r"^\s*[0-9a-f]+:\s+(syscall|sysenter|int|svc|swi|ecall|ebreak|sc|scv|trap|break|teq)\b.*$",
                       body[1], re.M)
    if traps:
        raise Failure(f"{symbol} holds a system call or trap instruction: {', '.join(traps)}")


def shown(script):
    """A script as runs of a kind: [zero x31, eintr]."""
    runs = [(k, len(list(g))) for k, g in itertools.groupby(script)]
    return "[" + ", ".join(k if n == 1 else f"{k} x{n}" for k, n in runs) + "]"


def check_file(label, image, zero_bound, objdump, disassembled, symbol):
    started = time.process_time()
    check = Check(image, zero_bound)
    no_system_call(objdump, disassembled, symbol)
    paths = 0
    for length, script, run in enumerate_paths(check):
        paths += 1
        if run.error:
            message = "a null message" if length is None else f"a message of {length} bytes"
            raise Failure(f"{message}, results {shown(script)} then whole: {run.error}")
    inline = ", the message measured in line: no huge length" if check.inline_strlen else ""
    print(f"ok: {label}: {paths} paths, the rules held on each{inline} ({time.process_time() - started:.1f} s)")


def check_primitive(label, image, objdump, disassembled, symbol):
    """The own write primitive: one system call, write's, of its three
    arguments; the kernel's result as the C library's __write gives it."""
    started = time.process_time()
    check = Check(image, 0, symbol)
    bits = image.arch["bits"]
    counts = (5, (1 << (bits - 1)) - 1)
    results = (5, 1, 0, -1, -EINTR, -EIO, -4095, -4096, -(1 << (bits - 1)))
    paths = 0
    for count, result in itertools.product(counts, results):
        paths += 1
        error = check.call_primitive(count, result)
        if error:
            raise Failure(f"{symbol}(2, {MESSAGE:#x}, {count}): {error}")
    print(f"ok: {label}: the write primitive, {paths} calls, each one write system call and its result "
          f"({time.process_time() - started:.1f} s)")


def archive_members(path):
    """(name, bytes) of each member of an ar archive."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        raise Failure(f"{path} is no archive")
    at, names = 8, b""
    while at < len(data):
        header = data[at:at + 60]
        name, size = header[:16].decode().strip(), int(header[48:58])
        body = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        if name == "//":
            names = body
            continue
        if name in ("/", "/SYM64/"):
            continue
        if name.startswith("/"):
            offset = int(name[1:])
            name = names[offset:names.index(b"\n", offset)].decode()
        yield name.rstrip("/"), body


def defines(symtab, pattern):
    return [s.name for s in symtab.iter_symbols() if re.fullmatch(pattern, s.name) and s["st_shndx"] != "SHN_UNDEF"]


def zero_bound_of(header):
    """src/zero_bound.h's LIBC_FATAL_MAX_ZERO_WRITES."""
    return int(re.search(r"#define LIBC_FATAL_MAX_ZERO_WRITES (\d+)", open(header).read()).group(1))


def library_images(path, link):
    """The routine's and the own primitive's images in the library file PATH,
    each (label, image, file to disassemble, symbol, is_primitive): a shared
    library as it loads; each archive member that defines either linked
    alone by LINK, its calls bound to the stubs (the routine's write, where
    the archive carries the primitive, by the primitive's name)."""
    stubs = {name: STUBS + 16 * i for i, name in enumerate(PRIMITIVES)}
    if not path.endswith(".a"):
        image = Image(path, LOAD_BIAS, stubs)
        yield os.path.basename(path), image, path, "__libc_fatal", False
        if image.symbol("__write"):
            yield os.path.basename(path), image, path, "__write", True
        return
    work = tempfile.mkdtemp()
    found = 0
    calls = dict(stubs, **{OWN_WRITE: stubs["__write"]})
    for name, body in archive_members(path):
        member = os.path.join(work, name)
        with open(member, "wb") as f:
            f.write(body)
        symtab = ELFFile(io.BytesIO(body)).get_section_by_name(".symtab")
        routine, primitive = defines(symtab, r"__libc_fatal(@.*)?"), defines(symtab, OWN_WRITE)
        if not routine and not primitive:
            continue
        undefined = [s.name for s in symtab.iter_symbols() if s["st_shndx"] == "SHN_UNDEF" and s.name
                     and s.name not in calls and s.name not in LINKER_SYMBOLS
                     and not s.name.startswith("__x86.get_pc_thunk")]
        if undefined:
            raise Failure(f"{name} calls {', '.join(undefined)}, beyond the routine's primitives")
        program = member + ".elf"
        own = {OWN_WRITE: None} if primitive else {}
        used = ",".join(f"--defsym={n}={a:#x}" for n, a in calls.items() if n not in own)
        linked = subprocess.run(link.split() + ["-nostdlib", "-static", "-Wl,-e,0", f"-Wl,{used}", member,
                                                "-o", program], capture_output=True, text=True)
        if linked.returncode != 0:
            raise Failure(f"{name} does not link against the stubs: {linked.stderr.strip()}")
        image = Image(program, 0, calls)
        image.imports = {s.name for s in symtab.iter_symbols() if s["st_shndx"] == "SHN_UNDEF"}
        label = f"{os.path.basename(path)}({name})"
        if routine:
            found += 1
            yield f"{label} {routine[0]}", image, member, routine[0], False
        else:
            yield label, image, member, OWN_WRITE, True
    if not found:
        raise Failure(f"no member of {path} defines __libc_fatal")


def main():
    zero_bound_h, link, objdump, path = sys.argv[1:5]
    zero_bound = zero_bound_of(zero_bound_h)
    try:
        for label, image, disassembled, symbol, primitive in library_images(path, link):
            if primitive:
                check_primitive(label, image, objdump, disassembled, symbol)
            else:
                check_file(label, image, zero_bound, objdump, disassembled, symbol)
    except Failure as e:
        print(f"FAIL: {path}: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
