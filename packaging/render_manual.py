"""The manual page as plain text for the Windows zip, CR LF line ends.

    render_manual.py MAN_PAGE OUTPUT

Rendered by groff at 80 columns with no bold, underline or colour, so that
the same page gives the same bytes on every machine, and in ASCII (plain
hyphens and quotes), which a console on any code page shows as it is.
"""
import os
import subprocess
import sys


def main() -> int:
    page, output = sys.argv[1], sys.argv[2]
    env = dict(os.environ, GROFF_NO_SGR="1", LC_ALL="C.UTF-8")
    try:
        text = subprocess.run(
            ["groff", "-man", "-Tascii", "-rLL=80n", "-P", "-cbou", page],
            check=True, capture_output=True, env=env).stdout
    except FileNotFoundError:
        print("render_manual.py: groff is needed for the manual's text (Debian: groff-base)", file=sys.stderr)
        return 1
    lines = text.decode("ascii").rstrip("\n").split("\n")
    with open(output, "wb") as out:
        out.write(("\r\n".join(line.rstrip() for line in lines) + "\r\n").encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
