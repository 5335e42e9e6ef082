"""Runs the README's Quick start as a newcomer does: the commands of the
`sh` blocks of its `## Quick start` section, in order, with `bash -e`, in an
empty folder, with the build's programs first on PATH.

The commands are read from README.md itself, so the two cannot drift apart.
The section must hold one command a line: no prompts, no heredocs, no line
continuations. Every program a command names must be found on that PATH (a
`thermal-...` program in the build's own folder), or be a shell builtin.

Usage: quick_start_test.py README.md PROGRAM_DIR WORK_DIR
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

SECTION = "## Quick start"


def fail(message):
    print(f"quick start: {message}")
    sys.exit(1)


def section_lines(readme):
    lines = readme.split("\n")
    try:
        start = lines.index(SECTION)
    except ValueError:
        fail(f"README.md has no section headed '{SECTION}'")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")),
               len(lines))
    return lines[start + 1:end]


def commands_of(section):
    """The lines of the section's ```sh blocks, in order."""
    commands = []
    fence = None
    for line in section:
        if fence is None:
            match = re.match(r"^(```+)\s*(\S*)\s*$", line)
            if match:
                fence = (match.group(1), match.group(2))
            continue
        if line.strip() == fence[0]:
            fence = None
            continue
        if fence[1] == "sh" and line.strip() and not line.lstrip().startswith("#"):
            commands.append(line)
    if fence is not None:
        fail("a fenced block of the section is never closed")
    return commands


def check_form(command):
    if re.match(r"^\s*[$%>#]\s", command):
        fail(f"a prompt before the command: {command}")
    if "<<" in command:
        fail(f"a heredoc cannot be copied one line at a time: {command}")
    if command.rstrip().endswith("\\"):
        fail(f"a line continuation cannot be copied one line at a time: {command}")


def program_of(command):
    """The program a command runs: its first word after any NAME=VALUE."""
    try:
        words = shlex.split(command, comments=True)
    except ValueError as error:
        fail(f"the command does not parse ({error}): {command}")
    for word in words:
        if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", word):
            return word
    return None  # an assignment alone


def check_program(program, command, path, program_dir):
    if program.startswith("thermal-"):
        found = shutil.which(program, path=path)
        built = os.path.join(program_dir, program)
        if found is None or os.path.realpath(found) != os.path.realpath(built):
            fail(f"{program} is not the build's program {built} (found: {found}): {command}")
        return
    builtin = subprocess.run(["bash", "-c", 'type -t -- "$1"', "bash", program],
                             env={"PATH": path}, capture_output=True, text=True)
    if builtin.stdout.strip() not in ("builtin", "file", "keyword"):
        fail(f"no program or builtin {program}: {command}")


def main():
    if len(sys.argv) != 4:
        fail("usage: quick_start_test.py README.md PROGRAM_DIR WORK_DIR")
    readme_path, program_dir, work_root = sys.argv[1:]
    program_dir = os.path.abspath(program_dir)
    work_root = os.path.abspath(work_root)
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()

    commands = commands_of(section_lines(readme))
    if not commands:
        fail(f"no command in the ```sh blocks of '{SECTION}'")
    path = program_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
    programs = set()
    for command in commands:
        check_form(command)
        program = program_of(command)
        if program is not None:
            check_program(program, command, path, program_dir)
            programs.add(program)
    for needed in ("thermal-record", "thermal-frame"):
        if needed not in programs:
            fail(f"the section never runs {needed}")

    # A fresh, empty folder; the script and its progress stay outside it.
    shutil.rmtree(work_root, ignore_errors=True)
    work = os.path.join(work_root, "work")
    os.makedirs(work)
    step_file = os.path.join(work_root, "step")
    script = []
    for number, command in enumerate(commands, 1):
        script.append(f"printf '%s\\n' {number} > {shlex.quote(step_file)}")
        script.append(command)
    script_path = os.path.join(work_root, "quick_start.sh")
    with open(script_path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")

    env = {k: v for k, v in os.environ.items() if not k.startswith("THERMAL_SIM")}
    env["PATH"] = path
    for number, command in enumerate(commands, 1):
        print(f"{number}: {command}")
    print(flush=True)
    status = subprocess.run(["bash", "-e", script_path], cwd=work, env=env).returncode
    if status != 0:
        with open(step_file, encoding="utf-8") as f:
            number = int(f.read())
        fail(f"command {number} ended with status {status}: {commands[number - 1]}")
    print(f"quick start: ran to its end in {work}")


if __name__ == "__main__":
    main()
