"""Reads a masks file with configparser, independently of the decoder, and prints its tree
one node per line: depth|name|state|mask|length (mask as an integer)."""
import configparser
import sys


def main(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8", newline="") as f:
        parser.read_string(f.read().replace("\r\n", "\n"))

    def walk(section, depth):
        s = parser[section]
        print(f"{depth}|{s['Name']}|{int(s['StatusID'])}|{int(s['Mask'], 16)}|{int(s['MaskLenght'])}")
        for i in range(int(s["ContainedCount"])):
            walk(section + str(i), depth + 1)

    walk("Status", 0)


if __name__ == "__main__":
    main(sys.argv[1])
