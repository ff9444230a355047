#!/usr/bin/env python3
"""Writes the game's content files: the scene (content/game.json), the shared templates
(content/templates/*.json) and the level templates (content/levels/*.json).

The files it writes are the content the game loads; this script is how they are made, so
that twenty levels can grow harder in steps from one table. Run it from anywhere:
    python3 tools/make_content.py
"""
import json
import math
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

# ---- Tuning of the race ---------------------------------------------------------------------
PLAYER_SPEED = 30.0          # units per second
PLAYER_TURN = 110.0          # degrees per second
OPPONENT_SPEED = 29.0
OPPONENT_TURN = 1.9          # radians per second
CAR_OFFSET = 6.0
WHEEL_SPEED = 720.0
COUNT_DOWN = 3.0
PLATFORM_GAP = 10.0          # from the finish line to the near end of the end platform
PLATFORM_LENGTH = 500.0      # ten prize zones of 50 units
PLATFORM_TOP = -8.0
SCENERY_COUNT = 17           # 17 pieces 25 units apart: the 425-unit leapfrog leaves no gap
SCENERY_SPACING = 25.0

PALETTE = [  # theme t uses colours 2t (top of the sky) and 2t + 1 (horizon)
    "#2f6fd6", "#bfe3ff",    # day
    "#e2557b", "#ffd39a",    # sunset
    "#141b4a", "#6a4fa3",    # night
]
MATERIALS = [("Meadow", "#4caf50"), ("Dunes", "#d9a441"), ("Moonrock", "#7b7f9e")]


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
        o["position"] = [round(v, 4) for v in position]
    if euler is not None:
        o["euler"] = euler
    if scale is not None:
        o["scale"] = [round(v, 4) for v in scale]
    if body is not None:
        o["body"] = body
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def box_body(size=(1, 1, 1), trigger=False, kind="static", friction=None, center=None):
    c = {"shape": "box", "size": list(size)}
    if trigger:
        c["trigger"] = True
    if friction is not None:
        c["friction"] = friction
    if center is not None:
        c["center"] = list(center)
    return {"type": kind, "colliders": [c]}


def renderer(material=None, shape="box", layer=0, color=None):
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

def car(name, tag, colour, lane_z, shape="sedan"):
    """A car faces the race axis; its colliders are given in the race plane (x forward, y up)."""
    chassis = {"sedan": (2.4, 0.6), "truck": (2.8, 0.8), "buggy": (2.0, 0.5), "coupe": (2.6, 0.5)}[shape]
    body = {
        "type": "dynamic", "mass": 1.0, "angularDamping": 2.0, "linearDamping": 0.05,
        "colliders": [
            {"shape": "box", "size": [chassis[0], chassis[1], 1.6], "center": [0, 0.35, 0], "friction": 0.3},
            {"shape": "circle", "radius": 0.38, "center": [chassis[0] * 0.33, -0.1, 0], "friction": 0.6, "depth": 1.6},
            {"shape": "circle", "radius": 0.38, "center": [-chassis[0] * 0.33, -0.1, 0], "friction": 0.6, "depth": 1.6},
        ],
    }
    wheels = [
        obj("WheelFront", position=[0, -0.1, chassis[0] * 0.33], scale=[0.76, 0.76, 0.76],
            components=[renderer(shape="circle", layer=6)]),
        obj("WheelBack", position=[0, -0.1, -chassis[0] * 0.33], scale=[0.76, 0.76, 0.76],
            components=[renderer(shape="circle", layer=6)]),
    ]
    return obj(
        name, tag=tag, position=[-CAR_OFFSET, 0.9, lane_z], euler=[0, 90, 0], body=body,
        components=[
            {"type": "Car", "carOffset": CAR_OFFSET, "wheelRotationSpeed": WHEEL_SPEED,
             "wheels": [name + "/WheelFront", name + "/WheelBack"]},
        ],
        children=[
            obj("Chassis", position=[0, 0.35, 0], scale=[1.6, chassis[1], chassis[0]],
                components=[renderer(material=colour, layer=5)]),
            *wheels,
            obj("PlayerCanvas", position=[0, 2.0, 0], children=[
                obj("NameLabel", components=[text(size=22)]),
            ]),
            obj("NitroEffect", active=False, position=[0, 0.3, -chassis[0] * 0.6],
                scale=[0.6, 0.4, 1.2], components=[renderer(material="Flame", layer=4)]),
            obj("SpeedUpEffect", active=False, position=[0, 0.9, -chassis[0] * 0.9],
                scale=[0.3, 0.15, 2.0], components=[renderer(material="Streak", layer=4)]),
            obj("RaySenders", children=[
                obj("RayHigh", position=[0, 0.9, chassis[0] * 0.5]),
                obj("RayLow", position=[0, -0.2, chassis[0] * 0.5]),
            ]),
        ])


# ---- Levels -----------------------------------------------------------------------------------

def level(number, length, reward, obstacles, nitros):
    """obstacles: (x, height, lane z); nitros: (x, height, lane z)."""
    children = [
        obj("EndTriggerPlayer", tag="EndTrigger", position=[length, 0, 0],
            body=box_body((1, 60, 2), trigger=True), components=[renderer(material="Finish", layer=1)],
            scale=[1, 1, 1]),
        obj("EndTriggerOpponent", tag="EndTrigger", position=[length, 0, 5],
            body=box_body((1, 60, 2), trigger=True)),
        obj("EndPlatform", position=[length + PLATFORM_GAP + PLATFORM_LENGTH / 2, PLATFORM_TOP - 0.5, 2.5],
            scale=[PLATFORM_LENGTH, 1, 8], body=box_body(friction=0.55),
            components=[renderer(material="Platform", layer=2)]),
    ]
    for i, (x, h, z) in enumerate(obstacles):
        children.append(obj("ObstacleHolder%d" % i, position=[x, h, z], children=[
            obj("Obstacle", tag="Obstacle", body=box_body((1.2, 2.0, 2)), scale=[1, 1, 1],
                components=[renderer(material="Obstacle", layer=3)]),
        ]))
    for i, (x, h, z) in enumerate(nitros):
        tag = "Nitro" if z == 0 else "Oppo_Nitro"
        children.append(obj("Nitro%d" % i, tag=tag, position=[x, h, z], body=box_body((1.6, 1.6, 2), trigger=True),
                            components=[{"type": "Nitro", "nitroSpeed": 15.0}, renderer(material="NitroCan", layer=3)]))
    root = obj("Level%02d" % number, components=[{"type": "LevelManager", "diamondCount": reward}],
               children=children)
    return {"templates": [{"name": "Level%02d" % number, "object": root}]}


LEVELS = [
    # number, length, reward, obstacles per lane, nitros per lane
    (1, 700, 40, 2, 2),
    (2, 800, 50, 3, 2),
    (3, 900, 60, 4, 3),
]


def make_level(number, length, reward, n_obstacles, n_nitros):
    rng = random.Random(1000 + number)
    obstacles, nitros = [], []
    for lane in (0, 5):
        span = (length - 150) / max(1, n_obstacles)
        for i in range(n_obstacles):
            x = 120 + span * (i + 0.5) + rng.uniform(-span * 0.2, span * 0.2)
            h = rng.choice([2.5, -4.5, 1.5, -3.5])
            obstacles.append((round(x, 1), h, lane))
        span = (length - 150) / max(1, n_nitros)
        for i in range(n_nitros):
            x = 90 + span * i + rng.uniform(0, span * 0.3)
            nitros.append((round(x, 1), rng.choice([0.0, 1.5, -2.0]), lane))
    return level(number, length, reward, obstacles, nitros)


# ---- The scene --------------------------------------------------------------------------------

def screens():
    start = obj("startScreen", components=[rect((0.5, 0.5), (1280, 720))], children=[
        obj("Title", components=[rect((0.5, 0.8), (800, 100)), text("PITCHLINE", 72, "#ffffff")]),
        obj("countDownText", active=False, components=[rect((0.5, 0.55), (300, 160)), text("", 140, "#ffeb3b")]),
        button("startBtn", "GameManager.StartTriggerEvent", "TAP TO RACE", (0.5, 0.3), (360, 90)),
        button("optionsBtn", "UIManager.OpenOptionsScreen", "OPTIONS", (0.88, 0.9), (200, 60), "#607d8b", font=26),
    ])
    game = obj("gameScreen", active=False, components=[rect((0.5, 0.5), (1280, 720))], children=[
        obj("DiamondPanel", components=[rect((0.12, 0.92), (220, 60), "#00000066")], children=[
            obj("DiamondIcon", components=[rect((0.2, 0.5), (36, 36), "#4dd0e1")], children=[
                obj("totalDiamondText", components=[rect((0.5, 0.5), (150, 50), offset=(100, 0)), text("0", 34)]),
            ]),
        ]),
        button("gameOptionsBtn", "UIManager.OpenOptionsScreen", "II", (0.95, 0.92), (70, 60), "#607d8b", font=30),
    ])
    options = obj("optionsScreen", active=False, components=[rect((0.5, 0.5), (640, 420), "#263238ee")], children=[
        obj("OptionsTitle", components=[rect((0.5, 0.85), (400, 60)), text("OPTIONS", 44)]),
        obj("SoundLabel", components=[rect((0.3, 0.6), (240, 60)), text("SOUND", 34)]),
        button("audioTickBtn", "OptionsManager.ChangeStatusOfSoundEffects", "ON", (0.72, 0.6), (140, 60), "#4caf50"),
        button("audioCloseBtn", "OptionsManager.ChangeStatusOfSoundEffects", "OFF", (0.72, 0.6), (140, 60), "#e53935", active=False),
        obj("VibrationLabel", components=[rect((0.3, 0.38), (240, 60)), text("VIBRATION", 34)]),
        button("vibrationTickBtn", "OptionsManager.ChangeStatusOfVibrationEffects", "ON", (0.72, 0.38), (140, 60), "#4caf50"),
        button("vibrationCloseBtn", "OptionsManager.ChangeStatusOfVibrationEffects", "OFF", (0.72, 0.38), (140, 60), "#e53935", active=False),
        button("closeOptionsBtn", "UIManager.CloseOptionsScreen", "CLOSE", (0.5, 0.13), (220, 60), "#607d8b"),
    ])

    def end_screen(name, title, colour, replay):
        return obj(name, active=False, components=[rect((0.5, 0.5), (700, 440), colour)], children=[
            obj(name + "Title", components=[rect((0.5, 0.82), (600, 80)), text(title, 60)]),
            obj("DiamondObject", components=[rect((0.5, 0.55), (300, 70))], children=[
                obj("DiamondIcon", components=[rect((0.25, 0.5), (40, 40), "#4dd0e1")]),
                obj("earnedDiamondText", components=[rect((0.6, 0.5), (180, 60)), text("0", 48)]),
            ]),
            button(replay, "UIManager.OpenAgain", "NEXT RACE" if name == "wonScreen" else "TRY AGAIN",
                   (0.5, 0.18), (320, 80)),
        ])

    fail = end_screen("failScreen", "YOU LOST", "#b71c1ccc", "failReplayBtn")
    won = end_screen("wonScreen", "YOU WON!", "#1b5e20cc", "wonReplayBtn")
    claim = button("claimBtn", "Score.ClaimRewardDiamonds", "CLAIM", (0.5, 0.15), (300, 90), "#ffc107", active=False)
    multiplier = obj("rewardMultiplierText", active=False,
                     components=[rect((0.5, 0.3), (300, 100)), text("X1", 80, "#ffeb3b")])
    instruction = obj("instructionScreen", active=False, components=[rect((0.5, 0.5), (700, 200), "#00000088")],
                      children=[obj("InstructionText", components=[rect((0.5, 0.5), (680, 80)),
                                                                    text("Drag up to climb, down to dive", 34)])])
    shop = obj("shopScreen", active=False, components=[rect((0.5, 0.5), (700, 440), "#37474fee")],
               children=[obj("ShopText", components=[rect((0.5, 0.5), (600, 80)), text("Shop: coming soon", 40)])])
    return obj("Canvas", ui=True, children=[start, game, options, fail, won, claim, multiplier, instruction, shop])


def scenery():
    items = []
    rng = random.Random(7)
    for i in range(SCENERY_COUNT):
        x = -60 + i * SCENERY_SPACING
        kids = []
        for k in range(3):
            w = rng.uniform(6, 14)
            h = rng.uniform(4, 16)
            kids.append(obj("Hill%d" % k, position=[rng.uniform(-8, 8), h / 2 - 12, 0], scale=[w, h, 1],
                            components=[renderer(material="Meadow", layer=-5)]))
        items.append(obj("Scenery%02d" % i, position=[x, 0, 20], children=kids))
    return items


def scene(level_names, car_names):
    sounds = [
        {"name": "CountDown", "clip": "countdown_beep", "volume": 0.8},
        {"name": "StartUp", "clip": "startup", "volume": 0.9},
        {"name": "Nitro", "clip": "nitro_whoosh"},
        {"name": "Blocked", "clip": "blocked_thud", "volume": 0.9},
        {"name": "Success", "clip": "success_jingle", "volume": 0.8, "pitchVariance": 0.0},
    ]
    scenery_items = scenery()
    objects = [
        obj("Sky", components=[{"type": "SkyBackground"}]),
        obj("Camera_Follower", position=[0, 0, 0]),
        obj("CM_Main", components=[{"type": "VirtualCamera", "priority": 10, "follow": "Camera_Follower",
                                    "offset": [4, 1, -20], "size": 10}]),
        obj("CM_Dancing", components=[{"type": "VirtualCamera", "priority": 5, "follow": "Camera_Follower",
                                       "offset": [0, 3, -14], "size": 6}]),
        obj("GameManager", components=[{
            "type": "GameManager", "startPlatform": "startPlatform", "countDownTimer": COUNT_DOWN,
            "environmentItems": [o["name"] for o in scenery_items],
            "confettiEffectPrefab": "ConfettiEffect", "obstacleEffectPrefab": "ObstacleEffect",
            "explosionEffectPrefab": "ExplosionEffect"}]),
        obj("LevelCreator", components=[{"type": "LevelCreator", "levels": level_names, "carPrefabs": car_names}]),
        obj("Score", components=[{"type": "Score", "diamondFeedbackText": "totalDiamondText"}]),
        obj("UIManager", components=[{
            "type": "UIManager", "startScreen": "startScreen", "countDownText": "countDownText",
            "instructionScreen": "instructionScreen", "gameScreen": "gameScreen", "optionsScreen": "optionsScreen",
            "failScreen": "failScreen", "wonScreen": "wonScreen", "shopScreen": "shopScreen",
            "rewardMultiplierText": "rewardMultiplierText", "claimBtn": "claimBtn"}]),
        obj("AudioManager", components=[{"type": "AudioManager", "mixerGroup": "Effects", "sounds": sounds}]),
        obj("OptionsManager", components=[{"type": "OptionsManager", "audioTickBtn": "audioTickBtn",
                                           "audioCloseBtn": "audioCloseBtn", "vibrationTickBtn": "vibrationTickBtn",
                                           "vibrationCloseBtn": "vibrationCloseBtn"}]),
        obj("Vibrations", components=[{"type": "Vibrations"}]),
        obj("CameraManager", components=[{"type": "CameraManager", "colors": PALETTE,
                                          "materials": [m[0] for m in MATERIALS]}]),
        obj("PlayerDrawer", position=[0, 0, 0], euler=[0, 90, 0], components=[{
            "type": "PlayerController", "playerCar": "PlayerCar", "movementSpeed": PLAYER_SPEED,
            "rotationSpeed": PLAYER_TURN, "colliderPrefab": "RoadPiece"}]),
        obj("OpponentDrawer", position=[0, 0, 5], euler=[0, 90, 0], components=[{
            "type": "AIController", "movementSpeed": OPPONENT_SPEED, "rotationSpeed": OPPONENT_TURN,
            "colliderPrefab": "OpponentRoadPiece", "ai_level": "Medium",
            "minDistanceMultiplier": 8.0, "maxDistanceMultiplier": 20.0}]),
        car("PlayerCar", "Player", "PlayerPaint", 0),
        obj("startPlatform", position=[-12, -0.5, 2.5], scale=[30, 1, 8], body=box_body(friction=0.6),
            components=[renderer(material="Platform", layer=2)]),
        *scenery_items,
        screens(),
    ]
    return {
        "scene": "Race",
        "physics": {"gravity": -9.81, "rate": 60},
        "materials": [{"name": n, "color": c} for n, c in MATERIALS] + [
            {"name": "Road", "color": "#424242"}, {"name": "OpponentRoad", "color": "#5d4037"},
            {"name": "Platform", "color": "#90a4ae"}, {"name": "Finish", "color": "#fafafa"},
            {"name": "Obstacle", "color": "#d84315"}, {"name": "NitroCan", "color": "#00e5ff"},
            {"name": "Flame", "color": "#ff6d00"}, {"name": "Streak", "color": "#ffffffaa"},
            {"name": "PlayerPaint", "color": "#1e88e5"}, {"name": "RedPaint", "color": "#e53935"},
            {"name": "GreenPaint", "color": "#43a047"}, {"name": "YellowPaint", "color": "#fdd835"},
            {"name": "Spark", "color": "#ffca28"}, {"name": "Smoke", "color": "#9e9e9e"},
            {"name": "Confetti", "color": "#ec407a"},
        ],
        "mixerGroups": [{"name": "Effects", "volume": 1.0}],
        "sounds": "sounds.json",
        "templates": ["templates/road.json", "templates/cars.json", "templates/effects.json"] +
                     ["levels/level%02d.json" % n for n, *_ in LEVELS],
        "objects": objects,
    }


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    write("templates/road.json", {"templates": [
        {"name": "RoadPiece", "object": obj("RoadPiece", body=box_body(friction=0.6),
                                             components=[renderer(material="Road", layer=1)])},
        {"name": "OpponentRoadPiece", "object": obj("OpponentRoadPiece", scale=[1.2, 1, 2], body=box_body(friction=0.6),
                                                     components=[renderer(material="OpponentRoad", layer=1)])},
    ]})
    cars = [("OpponentCarRed", "RedPaint", "sedan"), ("OpponentCarGreen", "GreenPaint", "truck"),
            ("OpponentCarYellow", "YellowPaint", "buggy")]
    write("templates/cars.json", {"templates": [
        {"name": n, "object": car(n, "Opponent", paint, 5, shape)} for n, paint, shape in cars]})
    write("templates/effects.json", {"templates": [
        {"name": "ObstacleEffect", "object": obj("ObstacleEffect", scale=[2, 2, 2],
                                                  components=[renderer(material="Spark", layer=7)])},
        {"name": "ExplosionEffect", "object": obj("ExplosionEffect", scale=[3, 3, 3],
                                                   components=[renderer(material="Smoke", shape="circle", layer=7)])},
        {"name": "ConfettiEffect", "object": obj("ConfettiEffect", scale=[1.5, 1.5, 1.5],
                                                  components=[renderer(material="Confetti", layer=7)])},
    ]})
    names = []
    for spec in LEVELS:
        write("levels/level%02d.json" % spec[0], make_level(*spec))
        names.append("Level%02d" % spec[0])
    write("game.json", scene(names, [c[0] for c in cars]))


if __name__ == "__main__":
    main()
