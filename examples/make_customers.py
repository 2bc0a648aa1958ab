#!/usr/bin/env python3
"""examples/make_customers.py - writes examples/customers.csv, the sample the
ordx demo (scripts/ordx) imports: made-up customers under a customer code,
with a name, a city and a balance. Deterministic: the same file every run.

Usage: python3 examples/make_customers.py [OUTPUT] (default: customers.csv
beside this script). The dataset layout it fits:
    ordx create customers --key-length 8 --layout 'X24$,X16$,@'
"""
import os
import random
import sys

ROWS = 3000
SEED = 20261213

# Syllables the made-up names and towns are built from: no real people,
# no real places on purpose.
GIVEN = ["Ala", "Bren", "Cor", "Dav", "El", "Fen", "Gal", "Hal", "Ive",
         "Jor", "Kel", "Lio", "Mar", "Nel", "Oda", "Per", "Quin", "Ros",
         "Sel", "Tam", "Ulf", "Val", "Wen", "Yra", "Zed"]
GIVEN_END = ["a", "an", "en", "ia", "o", "or", "is", "ette", "win", "ric"]
FAMILY = ["Ash", "Birch", "Cold", "Dun", "Elm", "Fair", "Grey", "Hollow",
          "Iron", "Jun", "Kettle", "Long", "Mill", "North", "Oak", "Pike",
          "Quarry", "Reed", "Stone", "Thorn", "Under", "Vale", "West",
          "Yarrow"]
FAMILY_END = ["by", "field", "ford", "ham", "ley", "more", "ton", "well",
              "wick", "wood"]
TOWN_START = ["Amber", "Bright", "Clear", "Deep", "East", "Frost", "Green",
              "High", "Low", "Mist", "Red", "Silver", "South", "White"]
TOWN_END = ["brook", "dale", "fall", "gate", "haven", "holm", "mere",
            "port", "stead", "water"]


def customer(rng, number):
    given = rng.choice(GIVEN) + rng.choice(GIVEN_END)
    family = rng.choice(FAMILY) + rng.choice(FAMILY_END)
    town = rng.choice(TOWN_START) + rng.choice(TOWN_END)
    cents = rng.randint(-50000, 2500000)
    balance = "%s%d.%02d" % ("-" if cents < 0 else "", abs(cents) // 100,
                             abs(cents) % 100)
    return "C%05d,%s %s,%s,%s\n" % (number, given, family, town, balance)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    if len(args) > 1 or (args and args[0].startswith("-")):
        # An option is never taken for a file name: print the usage.
        sys.stdout.write(__doc__)
        return 0 if args[0] in ("-h", "--help") else 2
    out = args[0] if args else os.path.join(here, "customers.csv")
    rng = random.Random(SEED)
    numbers = rng.sample(range(10000, 99999), ROWS)
    with open(out, "w", newline="") as f:
        f.write("code,name,city,balance\n")
        for n in numbers:
            f.write(customer(rng, n))


if __name__ == "__main__":
    sys.exit(main())
