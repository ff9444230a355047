#!/usr/bin/env python3
"""Writes the game's content files: the scene (content/game.json), the shared templates
(content/templates/*.json) and the twenty level templates (content/levels/*.json).

The files it writes are the content the game loads; this script is how they are made, so
that the levels grow harder in steps from one table (LEVELS below). Run it from anywhere:
    python3 tools/make_content.py
Check the result with `pitchline levels --check` and look at a level with
`pitchline levels --map N --out level.png`.
"""
import json
import os
import random
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")
# The game's fixed rules (the lanes, the drawers' corridor, the prize zones...), as the game is
# built with them: src/race/RaceRules.hpp, written out by the build's pitchline_rules_file
# program into this file, which a test compares with the header.
RULES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "race_rules.json")
with open(RULES_FILE) as rules_file:
    RULES = json.load(rules_file)
PLAYER_LANE = RULES["kPlayerLane"]
OPPONENT_LANE = RULES["kOpponentLane"]
LANE_SPLIT = RULES["kLaneSplit"]         # objects of both lanes stand on this line
DODGE = RULES["kOpponentDodge"]           # the opponent aims this far past an obstacle's holder

# ---- Tuning of the race ---------------------------------------------------------------------
# A driver at 25 or less stalls when it hits an obstacle (25 is taken off), crawls for two
# seconds and is back at speed: a hit costs about two seconds, it does not end the race.
PLAYER_SPEED = 22.0          # units per second: a little slower than the opponent, so nitro counts
PLAYER_TURN = 90.0           # degrees per second: 100 off at a hit stalls the steering too
OPPONENT_SPEED = 22.0          # as fast as the player: the player wins on nitro taken and obstacles missed
OPPONENT_TURN = 20.0         # radians per second
AI_LEVEL = "Medium"
AI_NEAREST_TARGET = 3.0      # how far ahead the opponent draws its targets
AI_FARTHEST_TARGET = 8.0
CAR_OFFSET = 6.0             # the player's car rides this far behind its road drawer
# The opponent's car rides closer behind its drawer: its rays look 10 units ahead of the car,
# and the nearer the drawer is to the car, the more road is left to get around what they see.
# Its drawer starts that much further back, so that both cars start side by side.
OPPONENT_CAR_OFFSET = 2.0
RAY_AHEAD = OPPONENT_CAR_OFFSET + 6.0  # where the rays start, ahead of the car's middle
WHEEL_SPEED = 720.0          # degrees per second
COUNT_DOWN = 3.0             # seconds
GRAVITY = -40.0              # strong enough that a diving car keeps close to its road
CAR_MASS = 0.5               # light enough for a visible nitro hop (250 x frame time) and a long end shove
CAR_ANGULAR_DAMPING = 2.0    # how fast a car's pitch settles after the physics turns it

# The drawer's height corridor and where a car sits over its road.
FLOOR, CEILING = RULES["kDrawerFloor"], RULES["kDrawerCeiling"]
CAR_BOTTOM = 0.5             # wheels touch the top of the road piece (a unit box), half a unit up
# The car's own extent over its drawer (CAR_TOP, CAR_HALF_LENGTH, CAR_CENTRE) is read from the
# colliders of the car templates below, once they are made.

# Finish and end platform.
START_STRAIGHT = 90.0        # no obstacle before this x
# The first race is a gentle one: its launch boost (taken on the start straight) is over before
# the first obstacle, so a first-time player does not meet one at boost speed.
FIRST_RACE_STRAIGHT = 250.0
# Nor its other pickups' boosts: each lies a little past a group, at the height of the way past
# it, and the groups after it stand where its boost is over, with room to spare. A hit during a
# boost cuts it short and leaves the car slow until its next pickup, which loses a first race.
FIRST_RACE_PICKUP_AFTER = 35.0  # from a group to the pickup that follows it
FIRST_RACE_BOOST_ROOM = 15.0    # from where that boost is over to the next group
BOOST_SECONDS = RULES["kBoostSeconds"]
FINISH_STRAIGHT = 60.0       # nor this close to the finish
PLATFORM_GAP = 8.0           # from the finish line to the near end of the end platform
ZONE_WIDTH, ZONE_COUNT = RULES["kPrizeZoneWidth"], RULES["kPrizeZoneCount"]
PLATFORM_LENGTH = ZONE_WIDTH * ZONE_COUNT  # exactly the prize zones: its far end stops cars in the last
PLATFORM_TOP = -8.0          # below the lowest car (drawer floor -7 + 0.5), so no car hits its face
FINISH_HEIGHT = 40.0

# Scenery: N pieces S apart tile exactly the scenery's leapfrog (N x S = LEAPFROG). Each piece draws
# only behind its own x, from -(S + 9.5) to -8.5: a piece jumps ahead once the car is 10 past
# it, and the left edge of the widest view (20:9, camera on the car after the finish) is then
# still 8.2 units past its right end, so nothing is seen to jump.
SCENERY_COUNT = 17
SCENERY_SPACING = 25.0
SCENERY_RIGHT = -8.5
SCENERY_FIRST_X = 0.0
LEAPFROG = RULES["kSceneryLeap"]
assert abs(SCENERY_COUNT * SCENERY_SPACING - LEAPFROG) < 1e-9

PALETTE = [  # theme t uses colours 2t (top of the sky) and 2t + 1 (horizon)
    "#3b82e0", "#c6e9ff",    # a clear day
    "#54408f", "#ffb27a",    # a sunset: violet over a peach horizon
    "#0b1030", "#37306e",    # a night
]
# The scenery's colours; the front end draws each theme's hills, trees and road to go with them.
MATERIALS = [("Meadow", "#4fae4a"), ("Dunes", "#b86a40"), ("Moonrock", "#565c8c")]


# ---- Object helpers -------------------------------------------------------------------------

def r4(v):
    v = round(float(v), 4)
    return int(v) if v == int(v) else v


def obj(name, tag=None, position=None, euler=None, scale=None, active=True, components=None,
        children=None, body=None, ui=False):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if ui:
        o["ui"] = True
    if position is not None:
        o["position"] = [r4(v) for v in position]
    if euler is not None:
        o["euler"] = euler
    if scale is not None:
        o["scale"] = [r4(v) for v in scale]
    if body is not None:
        o["body"] = body
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def box_body(trigger=False, kind="static", friction=None):
    """A unit box: the object's scale gives its size, so what is drawn is what collides."""
    c = {"shape": "box"}
    if trigger:
        c["trigger"] = True
    if friction is not None:
        c["friction"] = friction
    return {"type": kind, "colliders": [c]}


def renderer(material=None, shape="box", layer=0):
    r = {"type": "MeshRenderer", "shape": shape, "layer": layer}
    if material:
        r["material"] = material
    return r


def rect(anchor, size, color=None, offset=None):
    r = {"type": "UiRect", "anchor": [anchor[0], anchor[1], 0], "size": [size[0], size[1], 0]}
    if color:
        r["color"] = color
    if offset:
        r["offset"] = [offset[0], offset[1], 0]
    return r


def text(value="", size=32, color="#ffffff"):
    return {"type": "Text", "text": value, "fontSize": size, "color": color}


def button(name, op, label, anchor, size=(260, 70), color="#ff9800", active=True, font=34):
    return obj(name, active=active, components=[rect(anchor, size, color), {"type": "Button", "onClick": op}],
               children=[obj(name + "Label", components=[rect((0.5, 0.5), size), text(label, font)])])


# ---- Cars -------------------------------------------------------------------------------------

# Shapes of car: chassis length and height, wheel radius, cabin (length, height, offset) or None.
CAR_SHAPES = {
    "hatch": (2.4, 0.6, 0.38, (1.2, 0.45, -0.2)),
    "sedan": (2.6, 0.55, 0.38, (1.4, 0.45, -0.1)),
    "truck": (2.8, 0.75, 0.42, (0.9, 0.55, 0.7)),
    "buggy": (2.0, 0.45, 0.45, None),
}


def car(name, tag, paint, lane_z, shape, offset, trim="Trim"):
    """A car faces the race axis (euler 0, 90, 0); its colliders are given in the race plane
    (x forward, y up), its children in its own axes (z forward)."""
    length, height, wheel, cabin = CAR_SHAPES[shape]
    axle = length * 0.33
    # Wheels at -0.1 with their radius reach down to -0.48 and the roof stays under +0.65,
    # whatever the shape, so every car sits and fits the same over its road.
    wheel_y = -0.48 + wheel
    body = {
        "type": "dynamic", "mass": CAR_MASS, "angularDamping": CAR_ANGULAR_DAMPING, "linearDamping": 0.05,
        "colliders": [
            {"shape": "box", "size": [length, height, 1.6], "center": [0, 0.3, 0], "friction": 0.3},
            {"shape": "circle", "radius": wheel, "center": [axle, wheel_y, 0], "friction": 0.6, "depth": 1.6},
            {"shape": "circle", "radius": wheel, "center": [-axle, wheel_y, 0], "friction": 0.6, "depth": 1.6},
        ],
    }
    children = [obj("Chassis", position=[0, 0.3, 0], scale=[1.6, height, length],
                    components=[renderer(material=paint, layer=5)])]
    if cabin:
        cl, ch, cz = cabin
        children.append(obj("Cabin", position=[0, 0.3 + height / 2 + ch / 2 - 0.05, cz], scale=[1.4, ch, cl],
                            components=[renderer(material="Glass", layer=5)]))
    else:
        children.append(obj("RollBar", position=[0, 0.3 + height / 2 + 0.25, -0.3], scale=[1.4, 0.5, 0.15],
                            components=[renderer(material=trim, layer=5)]))
    children += [
        obj("WheelFront", position=[0, wheel_y, axle], scale=[2 * wheel] * 3,
            components=[renderer(material="Tyre", shape="circle", layer=6)]),
        obj("WheelBack", position=[0, wheel_y, -axle], scale=[2 * wheel] * 3,
            components=[renderer(material="Tyre", shape="circle", layer=6)]),
        obj("PlayerCanvas", position=[0, 2.0, 0], children=[
            obj("NameLabel", components=[text(size=22)]),
        ]),
        obj("NitroEffect", active=False, position=[0, 0.3, -length * 0.6],
            scale=[0.6, 0.4, 1.2], components=[renderer(material="Flame", layer=4)]),
        obj("SpeedUpEffect", active=False, position=[0, 0.9, -length * 0.9],
            scale=[0.3, 0.15, 2.0], components=[renderer(material="Streak", layer=4)]),
        # Ray origins ahead of the car, from roof to wheel height: the opponent looks for
        # obstacles along these, from just past its drawer (so that the road it has just laid
        # does not hide them) for ten units.
        obj("RaySenders", children=[
            obj("RayHigh", position=[0, 0.6, RAY_AHEAD]),
            obj("RayMid", position=[0, 0.15, RAY_AHEAD]),
            obj("RayLow", position=[0, -0.3, RAY_AHEAD]),
        ]),
    ]
    return obj(
        name, tag=tag, position=[-CAR_OFFSET, 0.9, lane_z], euler=[0, 90, 0], body=body,
        components=[
            {"type": "Car", "carOffset": offset, "wheelRotationSpeed": WHEEL_SPEED,
             "wheels": [name + "/WheelFront", name + "/WheelBack"]},
        ],
        children=children)


def collider_extent(body):
    """The lowest and highest point and the half length of a body's colliders (race plane)."""
    low, high, half = [], [], []
    for c in body["colliders"]:
        cx, cy = c.get("center", [0, 0, 0])[:2]
        if c["shape"] == "circle":
            hw = hh = c["radius"]
        else:
            hw, hh = c["size"][0] / 2, c["size"][1] / 2
        low.append(cy - hh)
        high.append(cy + hh)
        half.append(abs(cx) + hw)
    return min(low), max(high), max(half)


def car_extent(shape):
    """How a car of `shape` sits over its drawer: its wheels on the road's top, so (roof, middle
    of its height, half length) over the drawer's path."""
    low, high, half = collider_extent(car("Shape", "Player", "PlayerPaint", PLAYER_LANE, shape, 0.0)["body"])
    ride = CAR_BOTTOM - low
    return ride + high, ride + (low + high) / 2, half


PLAYER_CAR_SHAPE = "hatch"
CAR_TOP = max(car_extent(s)[0] for s in CAR_SHAPES)          # roof of the tallest car above its drawer
CAR_HALF_LENGTH = max(car_extent(s)[2] for s in CAR_SHAPES)  # half the longest car
CAR_CENTRE = car_extent(PLAYER_CAR_SHAPE)[1]  # a pickup at this height over the drawer is met dead centre


OPPONENT_CARS = [  # name, paint, shape: each looks different from the others
    ("OpponentCarRed", "RedPaint", "sedan"),
    ("OpponentCarGreen", "GreenPaint", "truck"),
    ("OpponentCarYellow", "YellowPaint", "buggy"),
    ("OpponentCarPurple", "PurplePaint", "hatch"),
]


# ---- Levels -----------------------------------------------------------------------------------
#
# A level is a run of obstacle groups. Each group stands at one x and leaves the drawer one or
# two open height bands (a group is one or two obstacles, each under its own holder, whose
# height the opponent reads). Consecutive groups ask for opposite sides of the corridor, so the
# player climbs and dives in turn; the gap between groups is never shorter than the climb or
# dive needs at a gentle pitch. Both lanes get the same course, so the race is fair.
#
# Group kinds (what a driver must do there):
#   floor    a block on the floor           -> keep off the floor
#   ceiling  a block under the ceiling      -> keep low
#   mid      a block in the middle          -> pass above or below
#   gate     blocks above and below a gap   -> thread the gap
#   wall     a tall block from floor or top -> climb high or dive low
#
# Each level, one row of LEVEL_TABLE (kinds and listed groups joined by commas, flags yes or no):
#   length     x of the finish
#   groups     obstacle groups in the player's lane
#   kinds      the group kinds it draws from (gap: the gap of its gates)
#   nitros     pickups a lane, `boost` each, `risky` of them just before a group; `chain` adds
#              a second pickup right after one. A boost of less than 25 keeps the risk: a car
#              that hits an obstacle while boosted loses 25 and stays below its normal speed
#              until a later boost ends
#   friction   of the end platform: a shoved winner slides further on a slicker one, so it
#              varies between levels to spread the prize zones (a winner that crosses boosted
#              slides much further, wherever it is)
#   opponent   the opponent's lane keeps every n-th group of the player's lane, or the groups
#              listed (numbered from 1): the opponent barely gets around what its rays see, and
#              the player's lane grows harder faster than it can follow. Listed, a group can be
#              left out where Hard, boosted by a pickup it reached for, would have to dive
#              under it faster than its car can follow its road
#   oppo_nitros how many of the lane's pickups (the first ones) the opponent's lane has too,
#              or which (listed, numbered from 1, the launch boost first); all: every one of
#              them. Hard reaches for pickups from far off and gains most from them, so this
#              sets how hard Hard is on the level; leaving out the pickup before a group keeps
#              Hard from meeting that group boosted
LEVEL_TABLE = """
length  groups  kinds                        gap  nitros  boost  risky  chain  friction  opponent          oppo_nitros
700     3       floor,ceiling                0    2       15     0      no     1.6       1                 all
760     4       floor,ceiling                0    2       15     0      no     0.9       2,3,4             all
820     5       floor,ceiling                0    2       15     0      no     0.5       2,3,4,5           all
880     6       floor,ceiling,mid            0    3       15     1      no     1.2       2,3,4,5,6         all
940     7       floor,ceiling,mid            0    3       20     1      no     0.3       2,4,5,6,7         all
1000    8       floor,ceiling,mid            0    3       20     1      no     0.7       1                 2
1060    9       floor,ceiling,mid,gate       4.5  3       20     1      no     2.0       2,4,8             all
1120    10      floor,ceiling,mid,gate       4.5  4       20     2      no     0.2       3                 2
1180    11      floor,ceiling,mid,gate       4.0  4       20     2      yes    0.6       4,8               1,3,4,5
1240    12      ceiling,mid,gate,wall        4.0  4       20     2      yes    0.9       4,6,8,10,12       all
1300    13      floor,mid,gate,wall          4.0  4       20     2      yes    0.4       2,4,6,7,8,10,11,12 1,2,3
1360    14      floor,ceiling,gate,wall      3.6  5       20     3      no     0.15      2                 2,3,4,5
1420    15      mid,gate,wall                3.6  5       20     3      yes    0.8       3                 all
1480    16      floor,mid,gate,wall          3.9  5       20     2      yes    0.25      2,4,6,8,12,14,16  4
1540    17      floor,ceiling,mid,gate,wall  4.0  5       20     3      yes    1.4       2,4,6,8,10,11,12,14,15,16 1,3,4
1600    18      gate,wall                    3.3  5       20     4      yes    0.35      6,9,12,15         all
1660    19      ceiling,mid,gate,wall        3.0  6       20     4      yes    0.6       3,9,10,12,14,15   1,2,3,7
1720    20      gate,wall                    3.0  6       20     4      yes    0.13      2,3,8,12,16,18,20 1,3,4,5
1780    21      mid,gate,wall                3.0  6       20     4      yes    0.45      3                 all
1840    22      gate,wall                    3.0  6       20     5      yes    0.2       3                 1,2,3,5
"""


def level_rows(table):
    """The rows of a text table under its header: flags yes or no, `all` for no limit, words
    and whole numbers listed with commas (kinds become one string, group numbers a tuple),
    numbers as written."""
    def value(text):
        if text in ("yes", "no"):
            return text == "yes"
        if text == "all":
            return None
        parts = text.split(",")
        if all(p.isdigit() for p in parts):
            return int(text) if len(parts) == 1 else tuple(int(p) for p in parts)
        if all(p.isalpha() for p in parts):
            return " ".join(parts)
        return float(text)
    header, *rows = [line.split() for line in table.strip().splitlines()]
    for row in rows:
        assert len(row) == len(header), row
    return [tuple(value(text) for text in row) for row in rows]


LEVELS = level_rows(LEVEL_TABLE)

# Hand-made changes to the drawn courses of some levels, by level number, each checked to be
# passable: "groups" gives a group (numbered from 1) other (bottom, top) obstacles, "group_x"
# moves a group along the course, "nitros"
# moves a pickup of both lanes (numbered from 1, the launch boost first) to (x, drawer height:
# a car whose drawer runs there meets it dead centre), and "oppo_nitros" moves one in the
# opponent's lane only.
COURSE_EDITS = {
    2: {"groups": {1: [(-8.0, 0.8)]}, "nitros": {2: (345.0, 2.0)}},
    3: {"groups": {1: [(1.3, 6.5)], 4: [(0.0, 6.5)]}, "nitros": {2: (477.7, -2.8)}, "oppo_nitros": {2: (300.0, -2.0)}},
    4: {"groups": {1: [(1.3, 6.5)], 5: [(0.5, 6.5)], 6: [(-8.0, 3.0)]}, "nitros": {2: (500.0, -4.0), 3: (787.9, 2.0)},
        "oppo_nitros": {2: (650.0, -2.0), 3: (840.0, -2.0)}},
    5: {"groups": {1: [(1.3, 6.5)], 5: [(0.0, 6.5)]}, "group_x": {1: 100.0}, "nitros": {2: (493.1, -2.0)}},
    8: {"groups": {1: [(1.3, 6.5)]}, "nitros": {3: (690.0, -3.8)}},
    9: {"groups": {1: [(1.3, 6.5)]}, "group_x": {1: 100.0}, "nitros": {3: (680.0, 2.0), 4: (975.6, -1.8), 5: (1005.6, -1.8)}},
}
LEVEL_REWARD_FIRST = 40
LEVEL_REWARD_STEP = 10

BLOCK_LENGTH = 1.4           # obstacle extent along the race axis
PICKUP_SIZE = 1.6
MAX_SLOPE = 0.3            # climbs and dives are planned at this slope (17 degrees): a falling car keeps up
TURN_ROOM = 14.0             # distance to pitch in and out of a climb
MIN_MOVE = 2.0               # consecutive groups share no height: getting from one to the next takes a move this big
NITRO_SPACING = 240.0        # a boost (5 s at 40 to 50 units a second) is over before the next pickup


def blocked_band(bottom, top):
    """The drawer heights at which a car would touch an obstacle spanning [bottom, top]."""
    return (bottom - CAR_TOP, top - CAR_BOTTOM)


def open_bands(obstacles):
    """Open drawer height bands in the corridor past a group of (bottom, top) obstacles."""
    bands = [(FLOOR, CEILING)]
    for bottom, top in obstacles:
        lo, hi = blocked_band(bottom, top)
        nxt = []
        for a, b in bands:
            if hi <= a or lo >= b:
                nxt.append((a, b))
                continue
            if lo > a:
                nxt.append((a, lo))
            if hi < b:
                nxt.append((hi, b))
        bands = nxt
    return [(a, b) for a, b in bands if b - a > 1e-6]


def band_distance(a, b):
    """Vertical distance from band a to band b (0 when they overlap)."""
    if a[1] < b[0]:
        return b[0] - a[1]
    if b[1] < a[0]:
        return a[0] - b[1]
    return 0.0


def widest_band(bands):
    """The widest of the open bands."""
    return max(bands, key=lambda b: b[1] - b[0])


def room_between(prev_bands, bands):
    """How far a group must stand past the one before, whose open bands are `prev_bands`, for
    a drawer to climb or dive from those to this group's `bands`."""
    need = min(band_distance(p, b) for p in prev_bands for b in bands)
    return TURN_ROOM + need / MAX_SLOPE + 2 * CAR_HALF_LENGTH + BLOCK_LENGTH


def holder_height(bottom, top, bands):
    """Where an obstacle's holder stands. The opponent reads it to get around the obstacle:
    it aims DODGE below a holder above 0 and DODGE above any other. A block from the floor gets
    its holder DODGE under the middle of the way over it, a block from the ceiling DODGE over
    the middle of the way under it, so that the opponent aims into the gap; the holder stays
    within the block. A block in the middle holds at its centre."""
    centre = (bottom + top) / 2
    if bottom <= FLOOR - 0.5:
        above = [b for b in bands if b[0] >= top - CAR_BOTTOM - 1e-6]
        if above:
            aim = min(CEILING - 0.2, (above[0][0] + min(above[0][1], above[0][0] + 3.0)) / 2)
            return r4(min(0.0, max(bottom, min(top, aim - DODGE))))
    if top >= CEILING + 1.0:
        below = [b for b in bands if b[1] <= bottom - CAR_TOP + 1e-6]
        if below:
            aim = max(-4.8, (below[-1][1] + max(below[-1][0], below[-1][1] - 3.0)) / 2)
            return r4(max(0.01, min(top, max(bottom, aim + DODGE))))
    return r4(centre)


def make_group(kind, want_high, gap, rng):
    """Returns the (bottom, top) obstacles of one group."""
    # Floor and ceiling blocks reach past the middle of the corridor, so that a car cruising
    # there meets them: over a floor block, under a ceiling block.
    if kind == "floor":
        return [(-8.0, rng.uniform(-2.0, 1.0))]
    if kind == "ceiling":
        return [(rng.uniform(-1.5, 1.0), 6.5)]
    if kind == "mid":
        centre = rng.uniform(-1.5, 0.5)
        return [(centre - 1.0, centre + 1.0)]
    if kind == "wall":
        if want_high:  # a tall block from the floor: climb over it
            return [(-8.0, rng.uniform(0.5, 2.5))]
        return [(rng.uniform(-3.5, -1.5), 6.5)]  # a tall block from the ceiling: dive under it
    if kind == "gate":
        low = rng.uniform(0.0, CEILING - 0.4 - gap) if want_high else rng.uniform(FLOOR + 0.4, -2.0 - gap / 2)
        # Bottom block reaches up to the gap, top block comes down to it.
        return [(-8.0, low + CAR_BOTTOM), (low + gap + CAR_TOP, 6.5)]
    raise ValueError(kind)


def plan_lane(length, n_groups, kinds, gap, rng, start=START_STRAIGHT):
    """Obstacle groups along a lane: list of (x, [(bottom, top), ...]), none before `start`."""
    kinds = kinds.split()
    usable = length - start - FINISH_STRAIGHT
    spacing = usable / n_groups
    groups = []
    x = start + rng.uniform(0.2, 0.5) * spacing
    want_high = rng.random() < 0.5
    prev_bands = [(-1.5, 0.5)]  # the drawer starts at 0
    prev_x = 0.0
    for i in range(n_groups):
        # Pick a kind that asks for the side opposite to the last group and shares no height
        # with it, so that getting from one to the next takes a climb or a dive.
        rng.shuffle(kinds)
        obstacles = None
        for kind in (kinds * 8):
            cand = make_group(kind, want_high, gap, rng)
            bands = open_bands(cand)
            if not bands:
                continue
            centre = widest_band(bands)
            high = (centre[0] + centre[1]) / 2 > -1.0
            apart = min(band_distance(p, b) for p in prev_bands for b in bands) >= MIN_MOVE
            if apart and (kind == "mid" or high == want_high):
                obstacles = cand
                break
        if obstacles is None:
            obstacles = cand
        bands = open_bands(obstacles)
        # Far enough from the last group to climb or dive between them.
        x = max(x, prev_x + room_between(prev_bands, bands))
        if x > length - FINISH_STRAIGHT:
            break
        groups.append((round(x, 1), obstacles))
        prev_bands, prev_x = bands, x
        want_high = not want_high
        x += spacing * rng.uniform(0.8, 1.2)
    return groups


def passable(groups):
    """Whether a drawer can get through every group of the lane, climbing and diving at the
    planned slope (a coarse sweep along x of the reachable heights)."""
    step = 0.5
    reach = [(-0.5, 0.5)]
    x = 0.0
    for gx, obstacles in groups:
        lo_x = gx - BLOCK_LENGTH / 2 - CAR_HALF_LENGTH
        grow = max(0.0, lo_x - x - TURN_ROOM) * MAX_SLOPE
        reach = [(max(FLOOR, a - grow), min(CEILING, b + grow)) for a, b in reach]
        bands = open_bands(obstacles)
        nxt = []
        for a, b in reach:
            for c, d in bands:
                lo, hi = max(a, c), min(b, d)
                if hi - lo > step:
                    nxt.append((lo, hi))
        if not nxt:
            return False
        reach, x = nxt, gx + BLOCK_LENGTH / 2 + CAR_HALF_LENGTH
    return True


def place_nitros(length, groups, n_nitros, n_risky, chain, rng):
    """Pickups as (x, y). They lie far enough apart that one boost is over before the next
    pickup (boosts taken during a boost stack, and a perfect run would run away with the
    race), except for a chain: a second pickup right after one, for a stacked boost. Safe
    pickups lie half way between groups on the way from one to the next; risky ones lie
    just before a group on its blocked side, where taking the boost leaves little room."""
    gaps = []  # (x0, x1, bands before, bands after)
    prev_x, prev_bands = 0.0, [(-1.5, 0.5)]
    for gx, obstacles in groups:
        gaps.append((prev_x, gx, prev_bands, open_bands(obstacles)))
        prev_x, prev_bands = gx, open_bands(obstacles)
    gaps.append((prev_x, length, prev_bands, [(FLOOR, CEILING)]))
    middle = lambda band: (band[0] + band[1]) / 2

    def safe(i):
        x0, x1, before, after = gaps[i]
        return ((x0 + x1) / 2 + rng.uniform(-4, 4), (middle(widest_band(before)) + middle(widest_band(after))) / 2)

    def risky(i):
        x0, x1, before, after = gaps[i]
        band = widest_band(after)
        y = max(FLOOR + 0.5, band[0] - 2.5) if band[0] - FLOOR > CEILING - band[1] else min(CEILING - 0.5, band[1] + 2.5)
        return (max(x0 + 12.0, x1 - rng.uniform(16.0, 22.0)), y)

    # The first pickup is a launch boost on the start straight, at the height both cars start
    # at: each driver takes it whatever its skill. The others aim at evenly spread points, each
    # in the gap nearest its point that keeps the spacing.
    launch = (round(rng.uniform(40.0, 55.0), 1), 0.0)
    first, last = launch[0] + NITRO_SPACING, length - 40.0
    n_more = n_nitros - 1
    targets = [first + (last - first) * (k + 0.5) / n_more for k in range(n_more)]
    chosen, taken = [], set()
    for t in targets:
        best = None
        for i, (x0, x1, _, _) in enumerate(gaps):
            cx = (x0 + x1) / 2
            if i in taken or cx < first or cx > last:
                continue
            previous = (gaps[chosen[-1]][0] + gaps[chosen[-1]][1]) / 2 if chosen else launch[0]
            if cx - previous < NITRO_SPACING:
                continue
            if best is None or abs(cx - t) < abs((gaps[best][0] + gaps[best][1]) / 2 - t):
                best = i
        if best is not None:
            chosen.append(best)
            taken.add(best)
    risky_ones = set(rng.sample(chosen, min(n_risky, len(chosen))))
    nitros = [launch]
    for i in chosen:
        x, y = risky(i) if i in risky_ones and gaps[i][1] < length else safe(i)
        nitros.append((x, y))
    safe_ones = [k for k, i in enumerate(chosen) if i not in risky_ones]
    if chain and safe_ones:
        # The chain: a second pickup a little after a safe one, at the same height, taken
        # while the first boost runs.
        k = safe_ones[len(safe_ones) // 2]
        x, y = nitros[k + 1]
        room = gaps[chosen[k]][1] - TURN_ROOM - x
        nitros.append((x + max(8.0, min(30.0, room)), y))
    nitros.sort()
    return [(round(max(40.0, min(length - 20.0, x)), 1), round(y + CAR_CENTRE, 2)) for x, y in nitros]


def first_race_course(length, groups, n_nitros, boost, rng):
    """The first race's pickups (x, y), with its groups moved so that no boost runs into one:
    the launch boost as on every level, then each pickup FIRST_RACE_PICKUP_AFTER past a group
    (and a boost's spacing past the one before), at the middle of the way that group leaves
    open; the groups after it move on to where its boost is over (FIRST_RACE_BOOST_ROOM
    beyond), spread evenly from there to the finish straight. None when they do not fit."""
    launch = (round(rng.uniform(40.0, 55.0), 1), 0.0)
    nitros, groups = [launch], list(groups)
    end = length - FINISH_STRAIGHT
    for g, (gx, obstacles) in enumerate(groups):
        if len(nitros) == n_nitros:
            break
        x = gx + FIRST_RACE_PICKUP_AFTER
        if x - nitros[-1][0] < NITRO_SPACING:
            continue
        band = widest_band(open_bands(obstacles))
        nitros.append((x, (band[0] + band[1]) / 2))
        clear = x + (PLAYER_SPEED + boost) * BOOST_SECONDS + FIRST_RACE_BOOST_ROOM
        rest = groups[g + 1:]
        if rest and rest[0][0] < clear:
            step = (end - clear) / (len(rest) - 1) if len(rest) > 1 else 0.0
            groups[g + 1:] = [(round(clear + k * step, 1), obs) for k, (_, obs) in enumerate(rest)]
    if len(nitros) < n_nitros or groups[-1][0] > end:
        return None
    prev_x, prev_bands = 0.0, [(-1.5, 0.5)]
    for gx, obstacles in groups:  # still far enough apart to climb or dive between them
        bands = open_bands(obstacles)
        if gx - prev_x < room_between(prev_bands, bands):
            return None
        prev_x, prev_bands = gx, bands
    return groups, [(round(x, 1), round(y + CAR_CENTRE, 2)) for x, y in nitros]


def obstacle_count(groups):
    return sum(len(obstacles) for _, obstacles in groups)


def opponent_keeps(opponent, group):
    """Whether the opponent's lane has group number `group` (from 1) of the player's lane:
    `opponent` is n (every n-th group) or the numbers of the groups it keeps."""
    if isinstance(opponent, tuple):
        return group in opponent
    return group % opponent == 0


def opponent_has(opponent_nitros, pickup):
    """Whether the opponent's lane has pickup number `pickup` (from 1) of the player's lane:
    `opponent_nitros` is None (all of them), n (the first n) or the numbers of those it has."""
    if opponent_nitros is None:
        return True
    if isinstance(opponent_nitros, tuple):
        return pickup in opponent_nitros
    return pickup <= opponent_nitros


def edit_course(number, groups, nitros):
    """The course with the level's COURSE_EDITS applied: its groups, its pickups and the
    opponent's pickups that lie elsewhere than the player's (by number)."""
    edits = COURSE_EDITS.get(number, {})
    groups = [(edits.get("group_x", {}).get(g + 1, x), edits.get("groups", {}).get(g + 1, obstacles))
              for g, (x, obstacles) in enumerate(groups)]
    placed = lambda x, y: (round(x, 1), round(y + CAR_CENTRE, 2))
    nitros = [placed(*edits["nitros"][k + 1]) if k + 1 in edits.get("nitros", {}) else p
              for k, p in enumerate(nitros)]
    oppo_nitros = {k: placed(x, y) for k, (x, y) in edits.get("oppo_nitros", {}).items()}
    prev_x, prev_bands = 0.0, [(-1.5, 0.5)]
    for gx, obstacles in groups:
        bands = open_bands(obstacles)
        if not bands or gx - prev_x < room_between(prev_bands, bands):
            raise SystemExit("level %d: the edited group at %g cannot be reached" % (number, gx))
        prev_x, prev_bands = gx, bands
    if not passable(groups):
        raise SystemExit("level %d: the edited course cannot be passed" % number)
    return groups, nitros, oppo_nitros


def level(number, length, n_groups, kinds, gap, n_nitros, boost, n_risky, chain, friction, opponent_every,
          opponent_nitros, at_least):
    """The level's template. Its course is drawn from a seed of its own; the first draw that
    can be passed and has at least `at_least` obstacles a lane is taken."""
    for attempt in range(200):
        rng = random.Random(9000 + 100 * number + attempt)
        groups = plan_lane(length, n_groups, kinds, gap, rng,
                           FIRST_RACE_STRAIGHT if number == 1 else START_STRAIGHT)
        if not passable(groups) or obstacle_count(groups) < at_least:
            continue
        if number > 1:
            nitros = place_nitros(length, groups, n_nitros, n_risky, chain, rng)
            break
        course = first_race_course(length, groups, n_nitros, boost, rng)
        if course and passable(course[0]):
            groups, nitros = course
            break
    else:
        raise SystemExit("level %d: no course with %d obstacles can be passed" % (number, at_least))
    groups, nitros, oppo_nitros = edit_course(number, groups, nitros)
    children = [
        obj("FinishLine", position=[length, 0, -0.6], scale=[0.6, 2 * FINISH_HEIGHT, 0.2],
            components=[renderer(material="Finish", layer=1)]),
        obj("EndTrigger", tag="EndTrigger", position=[length, 0, PLAYER_LANE],
            scale=[1, 2 * FINISH_HEIGHT, 2], body=box_body(trigger=True)),
        obj("OppoEndTrigger", tag="EndTrigger", position=[length, 0, OPPONENT_LANE],
            scale=[1, 2 * FINISH_HEIGHT, 2], body=box_body(trigger=True)),
        obj("EndPlatform", position=[length + PLATFORM_GAP + PLATFORM_LENGTH / 2, PLATFORM_TOP - 0.5, LANE_SPLIT],
            scale=[PLATFORM_LENGTH, 1, 8], body=box_body(friction=friction),
            components=[renderer(material="Platform", layer=2)], children=[
                obj("ZoneMark%d" % z, position=[(ZONE_WIDTH * z) / PLATFORM_LENGTH - 0.5, 0.5, -0.3],
                    scale=[0.6 / PLATFORM_LENGTH, 0.4, 0.1],
                    components=[renderer(material="Finish", layer=3)]) for z in range(1, ZONE_COUNT)]),
    ]
    for lane, prefix in ((PLAYER_LANE, ""), (OPPONENT_LANE, "Oppo")):
        for gi, (x, obstacles) in enumerate(groups):
            if lane == OPPONENT_LANE and not opponent_keeps(opponent_every, gi + 1):
                continue
            for k, (bottom, top) in enumerate(obstacles):
                h = holder_height(bottom, top, open_bands(obstacles))
                name = "%sBlock%02d%s" % (prefix, gi + 1, "" if len(obstacles) == 1 else "ab"[k])
                children.append(obj(name, position=[x, h, lane], children=[
                    obj("Obstacle", tag="Obstacle", position=[0, (bottom + top) / 2 - h, 0],
                        scale=[BLOCK_LENGTH, top - bottom, 2], body=box_body(),
                        components=[renderer(material="Obstacle", layer=3)]),
                ]))
        for ni, (x, y) in enumerate(nitros):
            if lane == OPPONENT_LANE and not opponent_has(opponent_nitros, ni + 1):
                continue
            if lane == OPPONENT_LANE:
                x, y = oppo_nitros.get(ni + 1, (x, y))
            tag = "Nitro" if lane == PLAYER_LANE else "Oppo_Nitro"
            children.append(obj("%sNitro%02d" % (prefix, ni + 1), tag=tag, position=[x, y, lane],
                                scale=[PICKUP_SIZE, PICKUP_SIZE, 2], body=box_body(trigger=True),
                                components=[{"type": "Nitro", "nitroSpeed": float(boost)},
                                            renderer(material="NitroCan", layer=3)]))
    reward = LEVEL_REWARD_FIRST + LEVEL_REWARD_STEP * (number - 1)
    root = obj("Level%02d" % number, components=[{"type": "LevelManager", "diamondCount": reward}],
               children=children)
    return {"templates": [{"name": "Level%02d" % number, "object": root}]}


# ---- The scene --------------------------------------------------------------------------------

# Screens are laid out in points for the smallest phone (390 points across, or high in
# landscape): each object is anchored to an edge or the middle of its parent and moved by an
# offset; a size of 0 fills the parent. Larger screens zoom them up. Text is at least 14
# points, controls at least 44 x 44 and the main control 56 or more tall.
INK = "#ffffff"
PANEL = "#1d2733"          # opaque panels
BACKDROP = "#0a0f16a6"     # dims what a panel outside the race stands over
PANEL_EDGE = "#0f161e"
MAIN = "#ff7a1a"           # the main control: warm, like the player's car
SECOND = "#3d8bd9"
QUIET = "#56687a"
DIAMOND = "#34d8ec"
WIN = "#2e9d5a"
LOSE = "#c6344a"


def ui(name, anchor, size, offset=(0, 0), color=None, active=True, children=None, components=()):
    return obj(name, active=active, components=[rect(anchor, size, color, offset), *components],
               children=children)


def label(name, anchor, size, value, font, offset=(0, 0), color=INK, active=True):
    return ui(name, anchor, size, offset, active=active, components=[text(value, font, color)])


def control(name, op, caption, anchor, size, offset=(0, 0), color=MAIN, font=22, active=True):
    kids = [label(name + "Label", (0.5, 0.5), (0, 0), caption, font)] if caption else None
    return ui(name, anchor, size, offset, color, active, kids, [{"type": "Button", "onClick": op}])


def noted_control(name, op, caption, note_name, anchor, size, offset=(0, 0), color=MAIN, font=22,
                  active=True, note=""):
    """A control with a caption and, under it, a short note (written by the game unless given)."""
    w, h = size
    kids = [label(name + "Label", (0.5, 0.5), (0, 0), caption, font, offset=(0, 9)),
            label(note_name, (0.5, 0.5), (w - 12, 18), note, 14, offset=(0, -15), color="#fff3c4")]
    return ui(name, anchor, size, offset, color, active, kids, [{"type": "Button", "onClick": op}])


def modal(name, panel_name, size, children, active=False):
    """A panel outside the race: opaque, over a backdrop that dims the whole screen under it
    and takes every touch that misses the panel."""
    return ui(name, (0.5, 0.5), (0, 0), color=BACKDROP, active=active, children=[
        ui(panel_name, (0.5, 0.5), size, color=PANEL, children=children),
    ])


def diamond_count(name, anchor, offset, label_name, font=20, width=110, value="0"):
    """A diamond and a number beside it; the number is the icon's first child (the game
    screen's total is found as its child 0 / 0 / 0)."""
    return ui(name, anchor, (width, 40), offset, "#00000066", children=[
        ui("DiamondIcon", (0, 0.5), (18, 18), (22, 0), DIAMOND, children=[
            label(label_name, (0.5, 0.5), (width - 44, 34), value, font, offset=((width - 44) / 2 + 18, 0)),
        ]),
    ])


def screens():
    start = ui("startScreen", (0.5, 0.5), (0, 0), children=[
        ui("StartMenu", (0.5, 0.5), (0, 0), children=[
            label("Title", (0.5, 1), (340, 60), "PITCHLINE", 44, offset=(0, -70)),
            label("levelText", (0.5, 1), (200, 30), "", 22, offset=(0, -122), color="#ffe066"),
            diamond_count("BankedPanel", (0.5, 1), (0, -166), "bankedText", width=130, value=""),
            label("HowToHint", (0.5, 0), (350, 28), "Drag up to climb, down to dive", 16, offset=(0, 176)),
            control("startBtn", "GameManager.StartTriggerEvent", "TAP TO RACE", (0.5, 0), (250, 68),
                    offset=(0, 112), font=26),
            control("howToBtn", "HowTo.ShowHowTo", "HOW TO PLAY", (0.5, 0), (190, 48), offset=(0, 44),
                    color=QUIET, font=16),
        ]),
        # Outside the menu: the options stay at hand during the count-down.
        control("optionsBtn", "UIManager.OpenOptionsScreen", "", (1, 1), (52, 52), offset=(-38, -38),
                color=QUIET),
        label("countDownText", (0.5, 0.5), (200, 130), "", 96, offset=(0, 40), color="#ffe066", active=False),
    ])
    game = ui("gameScreen", (0.5, 0.5), (0, 0), active=False, children=[
        diamond_count("DiamondPanel", (0, 1), (62, -32), "totalDiamondText", width=100),
        # Short enough that a marker at either end stays clear of the counter and the position.
        # The markers are places only: the view draws the two cars there, the opponent's in the
        # row above, and the finish as a flag; the percentage goes under them.
        ui("ProgressBar", (0.5, 1), (136, 40), (0, -31), "#00000080", children=[
            ui("ProgressFinish", (1, 0.5), (8, 40), (-4, 0), "#ffffff"),
            ui("opponentMarker", (0, 0.5), (20, 10), (0, 14.5), "#8fb3d900", active=False),
            ui("playerMarker", (0, 0.5), (26, 13), (0, 2.5), MAIN + "00"),
            label("progressText", (0.5, 0.5), (60, 16), "", 14, offset=(0, -12)),
        ]),
        label("positionText", (1, 1), (54, 40), "", 26, offset=(-95, -32), color="#ffe066"),
        # The race's pause; the options are reached from its panel, with the race already paused.
        control("pauseBtn", "RacePause.Pause", "", (1, 1), (48, 48), offset=(-36, -32), color=QUIET),
        # Score holds it for a diamond feedback; nothing shows it yet.
        label("diamondFeedbackText", (0, 1), (160, 28), "", 16, offset=(96, -76), color=DIAMOND, active=False),
    ])
    pause = modal("pauseScreen", "PausePanel", (300, 300), [
        label("PausedTitle", (0.5, 1), (260, 44), "PAUSED", 30, offset=(0, -40)),
        control("resumeBtn", "RacePause.Resume", "RESUME", (0.5, 1), (220, 60), offset=(0, -110), font=24),
        control("pauseOptionsBtn", "UIManager.OpenOptionsScreen", "OPTIONS", (0.5, 1), (220, 52),
                offset=(0, -180), color=SECOND, font=20),
        control("restartBtn", "RacePause.Restart", "RESTART", (0.5, 1), (220, 52), offset=(0, -246),
                color=QUIET, font=20),
    ])
    # Five rows of switches 50 apart, each control 48 high, and RESET PROGRESS beside CLOSE at
    # the bottom, so that the panel a landscape phone holds keeps them all.
    def switch_row(name, caption, top, on, off, op, on_caption="ON", off_caption="OFF", off_font=20):
        return [
            label(name + "Label", (0.5, 1), (150, 40), caption, 20, offset=(-70, top)),
            control(on, op, on_caption, (0.5, 1), (96, 48), offset=(86, top), color=WIN, font=20),
            control(off, op, off_caption, (0.5, 1), (96, 48), offset=(86, top), color=LOSE, font=off_font,
                    active=False),
        ]
    options = modal("optionsScreen", "OptionsPanel", (340, 372), [
        label("OptionsTitle", (0.5, 1), (300, 40), "OPTIONS", 28, offset=(0, -28)),
        *switch_row("Sound", "SOUND", -74, "audioTickBtn", "audioCloseBtn",
                    "OptionsManager.ChangeStatusOfSoundEffects"),
        *switch_row("Vibration", "VIBRATION", -124, "vibrationTickBtn", "vibrationCloseBtn",
                    "OptionsManager.ChangeStatusOfVibrationEffects"),
        *switch_row("Motion", "MOTION", -174, "motionTickBtn", "motionCloseBtn",
                    "OptionsManager.ChangeStatusOfMotion", "FULL", "REDUCED", off_font=16),
        *switch_row("Ghost", "GHOST", -224, "ghostTickBtn", "ghostCloseBtn",
                    "OptionsManager.ChangeStatusOfGhost"),
        label("OpponentLabel", (0.5, 1), (150, 40), "OPPONENT", 20, offset=(-70, -274)),
        control("opponentLevelBtn", "OptionsManager.ChangeOpponentLevel", "MEDIUM", (0.5, 1), (120, 48),
                offset=(74, -274), font=18),
        control("resetBtn", "ProgressReset.AskReset", "RESET PROGRESS", (0.5, 0), (156, 48), offset=(-78, 34),
                color=QUIET, font=15),
        control("closeOptionsBtn", "UIManager.CloseOptionsScreen", "CLOSE", (0.5, 0), (140, 48), offset=(88, 34),
                color=SECOND, font=20),
    ])
    # Its own screen over the options, so that nothing of theirs is drawn over it.
    reset = modal("resetConfirm", "ResetPanel", (340, 372), [
        label("ResetQuestion", (0.5, 1), (300, 40), "Reset all progress?", 22, offset=(0, -70)),
        label("ResetWarning", (0.5, 1), (300, 30), "Levels and diamonds start over", 15,
              offset=(0, -112), color="#c8d3de"),
        label("ResetKeeps", (0.5, 1), (300, 30), "Your options stay as they are", 15,
              offset=(0, -144), color="#c8d3de"),
        control("resetYesBtn", "ProgressReset.ConfirmReset", "RESET", (0.5, 0), (130, 56), offset=(-74, 70),
                color=LOSE, font=20),
        control("resetNoBtn", "ProgressReset.CancelReset", "KEEP", (0.5, 0), (130, 56), offset=(74, 70),
                color=SECOND, font=20),
    ])

    def end_screen(name, title, colour, extra, anchor=(0.5, 0.5), size=(340, 372), offset=(0, 0)):
        return ui(name, anchor, size, offset, color=PANEL, active=False, children=[
            ui(name + "Band", (0.5, 1), (0, 64), (0, -32), colour),
            label(name + "Title", (0.5, 1), (300, 50), title, 32, offset=(0, -32)),
            ui("DiamondObject", (0.5, 1), (160, 40), (0, -96), children=[
                ui("DiamondIcon", (0, 0.5), (20, 20), (34, 0), DIAMOND),
                label("earnedDiamondText", (0.5, 0.5), (90, 36), "0", 24, offset=(16, 0)),
            ]),
            *extra,
        ])

    fail = end_screen("failScreen", "YOU LOST", LOSE, [
        label("lossText", (0.5, 0.5), (320, 30), "", 18, offset=(0, 22)),
        label("marginText", (0.5, 0.5), (320, 28), "", 16, offset=(0, -12), color="#ffb3c0"),
        control("failShareBtn", "UIManager.ShareRace", "SHARE", (0.5, 0), (160, 48), offset=(0, 124),
                color=QUIET, font=18),
        control("failReplayBtn", "UIManager.OpenAgain", "TRY AGAIN", (0.5, 0), (220, 64), offset=(0, 52), font=24),
    ])
    # The won panel stands in the lower part of the screen, where the thumb is, and reads top to
    # bottom: the title, the race's diamonds, the zone's multiplier, the sum counting up, then
    # CLAIM ×N (the main control) beside the quiet NEXT RACE, and CELEBRATE and SHARE under them.
    won_size = (340, 356)
    won_bottom = 8  # its bottom edge above the screen's
    won_middle = won_bottom + won_size[1] / 2
    won_row = 104  # the middle of the CLAIM and NEXT RACE row, above the panel's bottom edge
    won = end_screen("wonScreen", "YOU WON!", WIN, [
        label("rewardText", (0.5, 0.5), (320, 34), "", 22, offset=(0, 156 - won_size[1] / 2), color="#ffe066"),
        # CLAIM (outside, above the panel) sits at the left of the row. Unclaimed, NEXT RACE
        # says what it keeps: the plain reward.
        noted_control("wonReplayBtn", "UIManager.OpenAgain", "NEXT RACE", "nextNote", (0.5, 0), (140, 60),
                      offset=(78, won_row), color=QUIET, font=18),
        # The panel steps aside for the dancing camera; the button says how it comes back.
        # SHARE beside it, under NEXT RACE.
        noted_control("danceBtn", "CameraManager.SetDancingCamera", "CELEBRATE", "danceNote", (0.5, 0),
                      (150, 60), offset=(-78, 40), color="#8e4fc9", font=18, note="tap to come back"),
        control("wonShareBtn", "UIManager.ShareRace", "SHARE", (0.5, 0), (140, 60), offset=(78, 40),
                color=QUIET, font=18),
    ], anchor=(0.5, 0), size=won_size, offset=(0, won_middle))
    # The multiplier and the claim control come up when the car comes to rest, two seconds
    # before the won screen; they stand where the won panel then forms around them.
    claim = noted_control("claimBtn", "Score.ClaimRewardDiamonds", "CLAIM", "claimNote", (0.5, 0), (150, 60),
                          offset=(-78, won_bottom + won_row), font=22, active=False)
    multiplier = label("rewardMultiplierText", (0.5, 0), (200, 60), "X1", 48, offset=(0, won_bottom + 208),
                       color="#ffe066", active=False)
    instruction = modal("instructionScreen", "HowToPanel", (350, 200), [
        label("InstructionText", (0.5, 1), (330, 30), "Drag up to climb, down to dive", 16, offset=(0, -30)),
        ui("HowToTrack", (0, 0.5), (8, 70), (36, 2), "#ffffff40"),
        ui("HowToArrow", (0, 0.5), (26, 26), (36, 2), MAIN),
        label("HowToDetail", (0.5, 0.5), (220, 30), "Only the direction counts", 14, offset=(4, 10),
              color="#c8d3de"),
        control("howToCloseBtn", "HowTo.CloseHowTo", "OK", (0.5, 0), (120, 48), offset=(0, 36), color=QUIET,
                font=16),
    ])
    # Over the first race: a slim band along the bottom edge, under the lowest road the drawer
    # can lay, with nothing to tap, so every drag goes to the drawer.
    race_hint = ui("raceHowTo", (0.5, 0), (360, 20), (0, 10), "#000000a0", active=False, children=[
        ui("RaceHowToTrack", (0, 0.5), (4, 18), (16, 0), "#ffffff40"),
        ui("RaceHowToArrow", (0, 0.5), (7, 7), (16, 0), MAIN),
        label("RaceHowToText", (0.5, 0.5), (300, 18), "Drag up to climb, down to dive", 14, offset=(10, 0)),
    ])
    shop = ui("shopScreen", (0.5, 0.5), (340, 200), color=PANEL, active=False,
              children=[label("ShopText", (0.5, 0.5), (300, 40), "Shop: coming soon", 22)])
    # Over the whole screen while the won panel stands aside for the dancing camera.
    back = ui("panelBackBtn", (0.5, 0.5), (0, 0), color="#00000001", active=False,
              components=[{"type": "Button", "onClick": "RaceStatus.BringBackPanel"}],
              children=[ui("panelBackHint", (0.5, 0), (260, 40), (0, 44), "#000000b0", children=[
                  label("panelBackHintText", (0.5, 0.5), (240, 30), "TAP TO COME BACK", 18)])])
    # Later screens are drawn over earlier ones: the how-to lies over the race, under the pause.
    return obj("Canvas", ui=True, children=[start, game, race_hint, instruction, pause, options, reset, fail, won,
                                            claim, multiplier, shop, back])


def presentation():
    """The front end's presentation components: race status, the how-to, reset progress, the
    pause."""
    return [
        obj("RaceStatus", components=[{
            "type": "RaceStatus", "startMenu": "StartMenu", "levelText": "levelText", "bankedText": "bankedText",
            "positionText": "positionText", "progressText": "progressText", "playerMarker": "playerMarker",
            "opponentMarker": "opponentMarker", "rewardText": "rewardText", "claimNote": "claimNote",
            "nextNote": "nextNote", "lossText": "lossText",
            "marginText": "marginText", "finishedTextPrefab": "FinishedText", "panelBackBtn": "panelBackBtn",
            "lossSound": "Lose", "restSound": "Thump", "claimLabel": "claimBtnLabel"}]),
        obj("HowTo", components=[{"type": "HowTo", "arrow": "HowToArrow", "raceHint": "raceHowTo",
                                  "raceArrow": "RaceHowToArrow"}]),
        obj("ProgressReset", components=[{"type": "ProgressReset", "confirmPanel": "resetConfirm"}]),
        obj("RacePause", components=[{"type": "RacePause", "pauseButton": "pauseBtn",
                                      "pauseScreen": "pauseScreen"}]),
    ]


def scenery():
    """The environment items. Every direct child has a renderer (the theme sets their
    material); tree trunks sit one level down and keep their bark."""
    items = []
    rng = random.Random(7)
    left = SCENERY_RIGHT - SCENERY_SPACING - 1.0
    for i in range(SCENERY_COUNT):
        x = SCENERY_FIRST_X + i * SCENERY_SPACING
        kids = [obj("Ground", position=[(left + SCENERY_RIGHT) / 2, -19.0, 0],
                    scale=[SCENERY_RIGHT - left, 22.0, 1], components=[renderer(material="Meadow", layer=-6)])]
        for k in range(2):
            # A dome: an ellipse sunk to its middle in the ground.
            w = rng.uniform(7, 12)
            h = rng.uniform(2.5, 8)
            cx = rng.uniform(left + w / 2, SCENERY_RIGHT - w / 2)
            kids.append(obj("Hill%d" % k, position=[cx, -8.0, 0], scale=[w, 2 * h, 1],
                            components=[renderer(material="Meadow", shape="circle", layer=-5)]))
        tx = rng.uniform(left + 2, SCENERY_RIGHT - 2)
        th = rng.uniform(2.5, 4.5)
        kids.append(obj("Tree", position=[tx, -8.0 + th + 1.0, 0], scale=[2.4, 2.4, 1],
                        components=[renderer(material="Meadow", shape="circle", layer=-4)], children=[
                            obj("Trunk", position=[0, -(th + 1.0) / 2 / 2.4, 0], scale=[0.15, (th + 1.0) / 2.4, 1],
                                components=[renderer(material="Bark", layer=-5)]),
                        ]))
        items.append(obj("Scenery%02d" % i, position=[x, 0, 20], children=kids))
    return items


def scene(level_names, car_names):
    sounds = [
        {"name": "CountDown", "clip": "countdown_beep", "volume": 0.8},
        {"name": "StartUp", "clip": "startup", "volume": 0.9},
        {"name": "Nitro", "clip": "nitro_whoosh"},
        {"name": "Blocked", "clip": "blocked_thud", "volume": 0.9},
        {"name": "Success", "clip": "success_jingle", "volume": 0.8, "pitchVariance": 0.0},
        {"name": "Lose", "clip": "loss_fall", "volume": 0.8, "pitchVariance": 0.0},
        # The soundscape (presentation/Soundscape): loops held at a level that follows the
        # race, and the cues of the finish, the controls and the reward's count-up.
        {"name": "Finish", "clip": "finish_burst", "volume": 0.75, "pitchVariance": 0.05},
        {"name": "Click", "clip": "button_click", "volume": 0.45},
        {"name": "Tick", "clip": "countup_tick", "volume": 0.35, "volumeVariance": 0.0, "pitchVariance": 0.0},
        {"name": "Music", "clip": "music_loop", "volume": 0.2, "volumeVariance": 0.0, "pitchVariance": 0.0,
         "loop": True},
        {"name": "Engine", "clip": "engine_hum", "volume": 0.16, "volumeVariance": 0.0, "pitchVariance": 0.0,
         "loop": True},
        {"name": "OpponentEngine", "clip": "engine_hum", "volume": 0.07, "volumeVariance": 0.0,
         "pitch": 1.12, "pitchVariance": 0.0, "loop": True},
        # Where a winner's car comes to rest on a prize zone.
        {"name": "Thump", "clip": "zone_thump", "volume": 0.45, "pitchVariance": 0.0},
    ]
    scenery_items = scenery()
    objects = [
        obj("Sky", components=[{"type": "SkyBackground"}]),
        obj("Camera_Follower", position=[0, 0, 0]),
        obj("CM_Main", components=[{"type": "VirtualCamera", "priority": 10, "follow": "Camera_Follower",
                                    "offset": [4, 1, -20], "size": 10}]),
        # Below the main camera until the won screen's celebrate control raises it to 11.
        obj("CM_Dancing", components=[{"type": "VirtualCamera", "priority": 5, "follow": "Camera_Follower",
                                       "offset": [0, -4, -14], "size": 6}]),
        obj("GameManager", components=[{
            "type": "GameManager", "startPlatform": "startPlatform", "countDownTimer": COUNT_DOWN,
            "environmentItems": [o["name"] for o in scenery_items],
            "confettiEffectPrefab": "ConfettiEffect", "obstacleEffectPrefab": "ObstacleEffect",
            "explosionEffectPrefab": "ExplosionEffect"}]),
        obj("LevelCreator", components=[{"type": "LevelCreator", "levels": level_names, "carPrefabs": car_names}]),
        obj("Score", components=[{"type": "Score", "diamondFeedbackText": "diamondFeedbackText"}]),
        obj("UIManager", components=[{
            "type": "UIManager", "startScreen": "startScreen", "countDownText": "countDownText",
            "instructionScreen": "instructionScreen", "gameScreen": "gameScreen", "optionsScreen": "optionsScreen",
            "failScreen": "failScreen", "wonScreen": "wonScreen", "shopScreen": "shopScreen",
            "rewardMultiplierText": "rewardMultiplierText", "claimBtn": "claimBtn"}]),
        obj("AudioManager", components=[{"type": "AudioManager", "mixerGroup": "Effects", "sounds": sounds},
                                        {"type": "Soundscape"}]),
        obj("OptionsManager", components=[{"type": "OptionsManager", "audioTickBtn": "audioTickBtn",
                                           "audioCloseBtn": "audioCloseBtn", "vibrationTickBtn": "vibrationTickBtn",
                                           "vibrationCloseBtn": "vibrationCloseBtn",
                                           "motionTickBtn": "motionTickBtn", "motionCloseBtn": "motionCloseBtn",
                                           "ghostTickBtn": "ghostTickBtn", "ghostCloseBtn": "ghostCloseBtn",
                                           "opponentLevelText": "opponentLevelBtnLabel"}]),
        obj("Vibrations", components=[{"type": "Vibrations"}]),
        obj("CameraManager", components=[{"type": "CameraManager", "colors": PALETTE,
                                          "materials": [m[0] for m in MATERIALS]}]),
        obj("PlayerDrawer", position=[0, 0, 0], euler=[0, 90, 0], components=[{
            "type": "PlayerController", "playerCar": "PlayerCar", "movementSpeed": PLAYER_SPEED,
            "rotationSpeed": PLAYER_TURN, "colliderPrefab": "RoadPiece"}]),
        obj("OpponentDrawer", position=[OPPONENT_CAR_OFFSET - CAR_OFFSET, 0, OPPONENT_LANE], euler=[0, 90, 0], components=[{
            "type": "AIController", "movementSpeed": OPPONENT_SPEED, "rotationSpeed": OPPONENT_TURN,
            "colliderPrefab": "OpponentRoadPiece", "ai_level": AI_LEVEL,
            "minDistanceMultiplier": AI_NEAREST_TARGET, "maxDistanceMultiplier": AI_FARTHEST_TARGET}]),
        car("PlayerCar", "Player", "PlayerPaint", PLAYER_LANE, PLAYER_CAR_SHAPE, CAR_OFFSET),
        # The cars wait on the start road, which stays: the road drawers lay their road from x 0
        # on, and a car 6 units behind its drawer rides the start road until it gets there.
        obj("StartRoad", position=[-14, -0.5, LANE_SPLIT], scale=[32, 1, 8], body=box_body(friction=0.6),
            components=[renderer(material="Platform", layer=2)]),
        # The start gate in front of the cars opens (is switched off) when the race starts.
        obj("startPlatform", position=[-1.5, 0, LANE_SPLIT], children=[
            obj("GateBar", position=[0, 1.6, 0], scale=[0.3, 0.3, 8], components=[renderer(material="Finish", layer=4)]),
            obj("GatePost", position=[0, 0.8, -3.2], scale=[0.3, 1.6, 0.3], components=[renderer(material="Trim", layer=4)]),
        ]),
        *scenery_items,
        *presentation(),
        screens(),
    ]
    return {
        "scene": "Race",
        "physics": {"gravity": GRAVITY, "rate": 60},
        "materials": [{"name": n, "color": c} for n, c in MATERIALS] + [
            {"name": "Road", "color": "#424242"}, {"name": "OpponentRoad", "color": "#5d4037"},
            {"name": "Platform", "color": "#90a4ae"}, {"name": "Finish", "color": "#fafafa"},
            {"name": "Obstacle", "color": "#dc2c64"}, {"name": "NitroCan", "color": "#ffd23f"},
            {"name": "Flame", "color": "#ff6d00"}, {"name": "Streak", "color": "#ffffffaa"},
            {"name": "PlayerPaint", "color": "#ff801f"}, {"name": "RedPaint", "color": "#e53935"},
            {"name": "GreenPaint", "color": "#43a047"}, {"name": "YellowPaint", "color": "#fdd835"},
            {"name": "PurplePaint", "color": "#8e24aa"}, {"name": "Glass", "color": "#b3e5fccc"},
            {"name": "Tyre", "color": "#212121"}, {"name": "Trim", "color": "#cfd8dc"},
            {"name": "Bark", "color": "#6d4c41"},
            {"name": "Spark", "color": "#ffca28"}, {"name": "Smoke", "color": "#9e9e9e"},
            {"name": "Confetti", "color": "#ec407a"},
        ],
        "mixerGroups": [{"name": "Effects", "volume": 1.0}],
        "sounds": "sounds.json",
        "templates": ["templates/road.json", "templates/cars.json", "templates/effects.json", "templates/screens.json"] +
                     ["levels/level%02d.json" % (i + 1) for i in range(len(level_names))],
        "objects": objects,
    }


def dumps(data):
    """JSON with one field per line, short arrays of numbers kept on one line."""
    s = json.dumps(data, indent=1)
    return re.sub(r"\[\s+([-0-9.eE,\s]+?)\s+\]",
                  lambda m: "[" + ", ".join(p.strip() for p in m.group(1).split(",")) + "]", s)


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(dumps(data))
        f.write("\n")


def main():
    global ROOT
    import argparse
    parser = argparse.ArgumentParser(description="Writes the game's content files.")
    parser.add_argument("--out", help="folder to write into (default: the game's content folder); "
                        "the sound recipes are copied there so that the folder loads on its own")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="try another value of a tuning constant, e.g. --set GRAVITY=-30")
    args = parser.parse_args()
    for item in args.set:
        name, _, value = item.partition("=")
        if name not in globals() or not name.isupper():
            parser.error("no tuning constant " + name)
        globals()[name] = type(globals()[name])(value)
    if args.out:
        import shutil
        os.makedirs(args.out, exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, "sounds.json"), os.path.join(args.out, "sounds.json"))
        ROOT = args.out
    write("templates/road.json", {"templates": [
        {"name": "RoadPiece", "object": obj("RoadPiece", body=box_body(friction=0.6),
                                             components=[renderer(material="Road", layer=1)])},
        {"name": "OpponentRoadPiece", "object": obj("OpponentRoadPiece", scale=[0.75, 1, 2], body=box_body(friction=0.6),
                                                     components=[renderer(material="OpponentRoad", layer=1)])},
    ]})
    write("templates/cars.json", {"templates": [
        {"name": n, "object": car(n, "Opponent", paint, OPPONENT_LANE, shape, OPPONENT_CAR_OFFSET)}
        for n, paint, shape in OPPONENT_CARS]})
    # The race's status line once the opponent has crossed (who, and how far ahead), made only
    # then: a template, so that the scene's objects, and the level's after them, are the same
    # ones whatever the screens hold.
    write("templates/screens.json", {"templates": [
        {"name": "FinishedText", "object": label("finishedText", (0.5, 1), (320, 26), "", 16, offset=(0, -62),
                                                 color="#ffb3c0")},
    ]})
    write("templates/effects.json", {"templates": [
        {"name": "ObstacleEffect", "object": obj("ObstacleEffect", scale=[2, 2, 2],
                                                  components=[renderer(material="Spark", layer=7)])},
        {"name": "ExplosionEffect", "object": obj("ExplosionEffect", scale=[3, 3, 3],
                                                   components=[renderer(material="Smoke", shape="circle", layer=7)])},
        {"name": "ConfettiEffect", "object": obj("ConfettiEffect", scale=[1.5, 1.5, 1.5],
                                                  components=[renderer(material="Confetti", layer=7)])},
    ]})
    names = []
    at_least = 0
    for i, row in enumerate(LEVELS):
        data = level(i + 1, *row, at_least)
        at_least = sum(1 for o in data["templates"][0]["object"]["children"]
                       if o["name"].startswith("Block"))
        write("levels/level%02d.json" % (i + 1), data)
        names.append("Level%02d" % (i + 1))
    write("game.json", scene(names, [c[0] for c in OPPONENT_CARS]))


if __name__ == "__main__":
    main()
