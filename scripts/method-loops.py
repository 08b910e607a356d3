#!/usr/bin/env python3
"""The timed throughput loop of every method as compiled, and what a model of
the core predicts for it: instructions, multiplies and stack reloads per
product, and llvm-mca's cycles per product on the models named; beside them,
with --measured, the figures of a `test64-stats --methods all --json` run.

    scripts/method-loops.py BUILD_DIR [--measured JSON] [--cpu MODEL ...]

BUILD_DIR is a CMake build folder (build/default). The loop is the innermost
backward branch between the routine's two RDTSC readings; llvm-mca sees its
body with the branch closing it, as the core runs it. The products an
iteration computes come from the program's own JSON.
"""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path

# method: (object, routine), the variant that runs where BMI2 and AVX-512 are:
# the assembly loops, and the compiled BMI2 build of div and int128.
SCALAR = 'long ScalarThroughputBmi2<&(anonymous namespace)::Product>(MethodOperands&)'
LOOPS = 'throughput_loops.S'
METHODS = {name: (f'{name}.cpp', SCALAR) for name in ('div', 'int128')}
METHODS.update({'x87': (LOOPS, 'X87ThroughputMulx'), 'barrett': (LOOPS, 'BarrettThroughputMulx'),
                'montgomery': (LOOPS, 'MontgomeryThroughputMulx'), 'shoup': (LOOPS, 'ShoupThroughputMulx'),
                'fma': (LOOPS, 'FmaThroughputAvx512'), 'ifma': (LOOPS, 'IfmaThroughputAvx512')})

MULTIPLICATION = re.compile(r'^(mul|mulx|imul|div|idiv|fmul|fdiv|fimul|vpmuludq|pmuludq|vmulpd|vfn?m(add|sub)\w*|'
                            r'vpmadd52[lh]uq)\b')
LINE = re.compile(r'^\s*([0-9a-f]+):\s+(.*)$')


def disassemble(obj, routine):
    text = subprocess.run(['objdump', '-d', '-C', '-M', 'intel', '--no-show-raw-insn', str(obj)],
                          check=True, capture_output=True, text=True).stdout
    lines, inside = [], False
    for line in text.splitlines():
        if line.endswith(':') and '<' in line:
            inside = line.split('<', 1)[1].rstrip('>:') == routine
            continue
        match = LINE.match(line)
        if inside and match:
            lines.append((int(match.group(1), 16), match.group(2).split('#')[0].strip()))
    if not lines:
        sys.exit(f'method-loops: no routine {routine!r} in {obj}')
    return lines


def timed_loop(lines):
    """The body of the innermost loop between the two RDTSC readings."""
    stamps = [address for address, text in lines if text == 'rdtsc']
    if len(stamps) < 2:
        sys.exit('method-loops: the routine has fewer than two RDTSC readings')
    loops = []
    for address, text in lines:
        target = re.match(r'^j\w+\s+([0-9a-f]+)\b', text)
        if target and stamps[0] < int(target.group(1), 16) < address < stamps[-1]:
            loops.append((int(target.group(1), 16), address))
    if not loops:
        sys.exit('method-loops: no loop between the RDTSC readings')
    start, end = min(loops, key=lambda loop: loop[1] - loop[0])
    return [(address, text) for address, text in lines if start <= address <= end], start


def mca_input(body, start):
    # Branches inside the body go to labels; the closing one goes back to the top.
    targets = {int(m.group(1), 16) for _, text in body if (m := re.match(r'^j\w+\s+([0-9a-f]+)\b', text))}
    out = ['.intel_syntax noprefix']
    for address, text in body:
        if address in targets or address == start:
            out.append(f'L{address:x}:')
        branch = re.match(r'^(j\w+)\s+([0-9a-f]+)\b', text)
        out.append(f'{branch.group(1)} L{int(branch.group(2), 16):x}' if branch else text)
    return '\n'.join(out) + '\n'


def predicted_cycles(mca, cpu, source, iterations=200):
    """Cycles an iteration, or None where the model lacks an instruction."""
    result = subprocess.run([mca, f'-mcpu={cpu}', f'-iterations={iterations}'], input=source, capture_output=True,
                            text=True)
    cycles = re.search(r'^Total Cycles:\s+(\d+)', result.stdout, re.M)
    return int(cycles.group(1)) / iterations if result.returncode == 0 and cycles else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('build')
    parser.add_argument('--mca', default='/usr/lib/llvm-19/bin/llvm-mca')
    parser.add_argument('--cpu', action='append', help='llvm-mca models (default: znver4, icelake-server, alderlake)')
    parser.add_argument('--measured', metavar='JSON', help='a test64-stats --methods all --json document')
    parser.add_argument('--show', metavar='METHOD', help="print one method's loop as llvm-mca sees it")
    args = parser.parse_args()
    cpus = args.cpu or ['znver4', 'icelake-server', 'alderlake']
    objects = Path(args.build) / 'methods' / 'CMakeFiles' / 'methods.dir'

    if args.show:
        source, routine = METHODS[args.show]
        body, start = timed_loop(disassemble(objects / f'{source}.o', routine))
        print(mca_input(body, start), end='')
        return

    if args.measured:
        document = json.loads(Path(args.measured).read_text())
    else:  # one run, for the products an iteration
        program = Path(args.build) / 'stats' / 'test64-stats'
        document = json.loads(subprocess.run([str(program), '--methods', 'all', '--runs', '1', '--warmup', '0',
                                              '--json'], check=True, capture_output=True, text=True).stdout)
    rows = {row['name']: row for row in document['methods'] if row['operands'] == 'random, 50-bit m'}

    measured = [] if not args.measured else ['measured', f'measured / {cpus[0]}']
    print('| method | instructions | multiplies and divides | stack reloads | '
          + ' | '.join([f'llvm-mca {cpu}' for cpu in cpus] + measured) + ' |')
    print('|---|---:|---:|---:|' + '---:|' * (len(cpus) + len(measured)))
    for name, (source, routine) in METHODS.items():
        products = rows[name]['products_per_iteration']
        body, start = timed_loop(disassemble(objects / f'{source}.o', routine))
        instructions = [text for _, text in body]
        multiplications = sum(bool(MULTIPLICATION.match(text)) for text in instructions)
        reloads = sum(text.startswith(('mov', 'vmov')) and '[rsp' in text.split(',', 1)[-1] for text in instructions)
        # A call leaves the loop for code that llvm-mca does not see.
        calls = any(text.startswith('call') for text in instructions)
        cycles = [None if calls else predicted_cycles(args.mca, cpu, mca_input(body, start)) for cpu in cpus]
        shown = ['calls' if calls else 'n/a' if c is None else f'{c / products:.2f}' for c in cycles]
        if args.measured:
            figure = rows[name]['throughput_cycles_per_product']
            shown.append(f"{figure['median']:.3f}" if figure else 'no figure')
            shown.append(f"{figure['median'] * products / cycles[0]:.2f}" if figure and cycles[0] else '-')
        print(f'| {name} | {len(instructions) / products:.2f} | {multiplications / products:.2f} | '
              f'{reloads / products:.2f} | ' + ' | '.join(shown) + ' |')


if __name__ == '__main__':
    main()
