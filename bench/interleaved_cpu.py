#!/usr/bin/env python3
"""Runs commands in turn, many rounds, and prints each one's median wall and
CPU (user + system) time: on a machine shared with other jobs, taking turns
spreads the noise evenly over the commands being compared.

Usage: bench/interleaved_cpu.py ROUNDS 'command one' 'command two' ...
(each command is split on spaces; VAR=value words in front set variables)"""
import os, resource, statistics, subprocess, sys, time

rounds = int(sys.argv[1])
commands = sys.argv[2:]
samples = {command: ([], []) for command in commands}

def parse(command):
    words = command.split()
    env = dict(os.environ)
    while words and "=" in words[0] and not words[0].startswith("/"):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return words, env

parsed = {command: parse(command) for command in commands}
with open(os.devnull, "wb") as sink:
    for _ in range(rounds):
        for command in commands:
            words, env = parsed[command]
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(words, stdout=sink, stderr=sink, env=env)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            samples[command][0].append(wall)
            samples[command][1].append(cpu)

for command in commands:
    wall, cpu = samples[command]
    print(f"{statistics.median(wall) * 1e3:10.2f} ms wall  {statistics.median(cpu) * 1e3:10.2f} ms cpu  {command}")
