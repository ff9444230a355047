// The engine's scene: lookups, transforms, components, templates, destruction, reload,
// routines, the frame clock and the physics glue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.hpp"

using nlohmann::json;
using pl::GameObject;
using pl::Vec3;

namespace {

/// Records what the engine does to it; its routines write into `log`.
class Probe : public pl::Component {
  public:
    // Hooks and routines append here in the order they run, and tests compare the vector whole, so
    // one more push in a hook breaks their expectations.
    std::vector<std::string> log;
    // Seconds of game time for either pause in Steps. At 60 frames a second the default of 1.0 is
    // 60 frames, which the pause and reload tests count on.
    float wait = 1.0f;
    std::string label;
    // Scene data names these by string and the loader fills in the pointers. A field that is left
    // out or given as null stays null.
    Probe* peer = nullptr;
    GameObject* target = nullptr;
    const pl::Template* spawn = nullptr;
    std::vector<GameObject*> targets;
    // Counted apart from `log`, so per-frame calls do not disturb the exact comparisons made on
    // it.
    int updates = 0;
    std::vector<std::pair<std::string, float>> contacts;  // other's name, frame time

    void Awake() override { log.push_back("awake"); }
    void Start() override {
        log.push_back("start");
        startedAt = scene().time();
    }
    void Update() override { ++updates; }
    void OnTriggerEnter(GameObject& other) override {
        // The prefix tells a trigger from a solid contact. The frame time is read at the moment of
        // the call, since its value inside a physics hook is itself under test.
        contacts.push_back({"trigger:" + other.name(), scene().deltaTime()});
    }
    void OnCollisionEnter(GameObject& other) override {
        contacts.push_back({"collide:" + other.name(), scene().deltaTime()});
    }

    // Logs before, between and after two equal waits. With `wait` at 2.0, "step1" appears inside
    // the start call, "step2" after 120 frames and "step3" after 240.
    pl::Routine Steps() {
        log.push_back("step1");
        co_await pl::Wait(wait);
        log.push_back("step2");
        co_await pl::Wait(wait);
        log.push_back("step3");
    }
    pl::Routine Instant() {
        log.push_back("instant");
        // The co_return is what makes this function a coroutine. With no co_await before it, the
        // body finishes without waiting.
        co_return;
    }
    // Takes a pointer to the caller's handle and reads it when the body runs, so the handle must
    // still be alive then.
    pl::Routine StopsOther(pl::RoutineHandle* other) {
        StopRoutine(*other);
        log.push_back("stopped-other");
        co_return;
    }
    double startedAt = -1;
    // Registered below as an operation, so that a button's "Probe.Poke" can reach it by name.
    void Poke() { log.push_back("poke"); }

    // The strings are the keys that scene data uses. As they are optional, a component of nothing
    // but {"type": "Probe"} loads, while a key not listed here, such as "wiat", is a content
    // error.
    static void Describe(pl::Fields<Probe>& f) {
        f.Field("wait", &Probe::wait).Optional();
        f.Field("label", &Probe::label).Optional();
        f.Field("peer", &Probe::peer).Optional();
        f.Field("target", &Probe::target).Optional();
        f.Field("spawn", &Probe::spawn).Optional();
        f.Field("targets", &Probe::targets).Optional();
        f.Operation("Poke", &Probe::Poke);
    }
};

/// A component that starts before the probes and records the order of start-ups.
class Early : public pl::Component {
  public:
    // Static because the scene creates the components and a test cannot hand them a pointer. Null
    // means nothing is recorded. A test that points it at a local vector must reset it before that
    // vector goes away.
    static std::vector<std::string>* order;
    void Start() override {
        if (order)
            order->push_back("early:" + gameObject().name());
    }
    static void Describe(pl::Fields<Early>&) {}
};
std::vector<std::string>* Early::order = nullptr;

// The counterpart of Early. It writes to the same vector, so one list shows the order across both
// types.
class Late : public pl::Component {
  public:
    void Start() override {
        if (Early::order)
            Early::order->push_back("late:" + gameObject().name());
    }
    static void Describe(pl::Fields<Late>&) {}
};

/// Destroys its own object or the other one as soon as a contact reaches it, as a car does
/// with a pickup it touched.
class Remover : public pl::Component {
  public:
    // False destroys the object that was touched, true the one that carries this component.
    bool removeSelf = false;
    void OnTriggerEnter(GameObject& other) override { Remove(other); }
    void OnCollisionEnter(GameObject& other) override { Remove(other); }
    // Both contact hooks end here. With `removeSelf` set, the component's own object is destroyed
    // inside its own hook, so nothing may use the object after this call.
    void Remove(GameObject& other) { scene().Destroy(removeSelf ? &gameObject() : &other); }
    static void Describe(pl::Fields<Remover>& f) {
        f.Field("removeSelf", &Remover::removeSelf).Optional();
    }
};

/// Writes every contact it hears into `heard`, which outlives the objects.
class Listener : public pl::Component {
  public:
    // Static for the same reason as Early::order, with null meaning silence. The entries copy the
    // names, so they can be read after the objects are gone.
    static std::vector<std::string>* heard;
    void OnTriggerEnter(GameObject& other) override { Log("trigger", other); }
    void OnCollisionEnter(GameObject& other) override { Log("collide", other); }
    // An entry reads "Ground trigger Faller": the listener's own object first, then the one it
    // touched.
    void Log(const char* how, GameObject& other) {
        if (heard)
            heard->push_back(gameObject().name() + " " + how + " " + other.name());
    }
    static void Describe(pl::Fields<Listener>&) {}
};
std::vector<std::string>* Listener::heard = nullptr;

const pl::ComponentRegistry& TestRegistry() {
    // Built once, on the first call, and shared by the tests. Load passes its address to the
    // games, so it has to outlive them, which a function-local static does.
    static const pl::ComponentRegistry r = [] {
        pl::ComponentRegistry reg;
        pl::engine::RegisterEngineComponents(reg);
        // Late is registered before Early, the reverse of their start order, so a test on
        // start-ups cannot pass by registration order alone.
        reg.Register<Late>("Late");
        reg.Register<Probe>("Probe");
        reg.Register<Early>("Early");
        reg.Register<Remover>("Remover");
        reg.Register<Listener>("Listener");
        reg.StartFirst({"Early"});
        reg.StartLast({"Late"});
        return reg;
    }();
    return r;
}

// `templates` is a list of file names, not of template bodies. "Test" is the name that the reload
// test passes to LoadScene.
json Scene(json objects, json templates = json::array()) {
    return {{"scene", "Test"}, {"objects", objects}, {"templates", templates}};
}

std::unique_ptr<pl::test::TestGame> Load(json objects, std::map<std::string, json> files = {}) {
    // The keys of `files` serve twice: they are listed in the scene as its template files, and
    // they go to TestGame::Load together with their contents.
    json names = json::array();
    for (auto& [k, v] : files)
        names.push_back(k);
    return pl::test::TestGame::Load(Scene(objects, names), files, {}, &TestRegistry());
}

json Obj(const std::string& name, json extra = json::object()) {
    json o = {{"name", name}};
    // The update overwrites keys that already exist, so a "name" inside `extra` would replace the
    // argument.
    o.update(extra);
    return o;
}

Probe& ProbeOf(pl::test::TestGame& g, const std::string& name) {
    // Neither pointer is checked: the object must exist, be active, since Find skips hidden ones,
    // and carry a Probe.
    return *g.scene().Find(name)->GetComponent<Probe>();
}

}  // namespace

// ---- Lookups and hierarchy ------------------------------------------------------------------

TEST(Scene, LookupsByNameTagTypeAndChildren) {
    // Four objects carry the tag "T": A, its child C1, the inactive B, and D. C1 is nested so that
    // the order between children and later roots shows.
    auto g = Load({Obj("A", {{"tag", "T"}, {"children", {Obj("C0"), Obj("C1", {{"tag", "T"}})}}}),
                   Obj("B", {{"tag", "T"}, {"active", false}}), Obj("D", {{"tag", "T"}}),
                   Obj("P", {{"components", {{{"type", "Probe"}}}}})});
    auto& s = g->scene();
    GameObject* a = s.Find("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(s.Find("B"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(s.FindWithTag("T"), a);
    std::vector<std::string> names;
    // C1 comes before D because A's children are created before the next root object. B has the
    // tag but is hidden.
    for (GameObject* o : s.FindAllWithTag("T"))
        names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C1", "D"})) << "creation order, active only";
    EXPECT_EQ(a->GetChild(1)->name(), "C1");
    // An index past the last child gives null, so callers can walk the children until they meet
    // it.
    EXPECT_EQ(a->GetChild(2), nullptr);
    EXPECT_EQ(a->FindChild("C0")->parent(), a);
    EXPECT_EQ(a->FindChild("C1")->Path(), "A/C1");
    EXPECT_EQ(s.Find<Probe>(), s.Find("P")->GetComponent<Probe>());
    s.Find("P")->SetActive(false);
    EXPECT_EQ(s.Find<Probe>(), nullptr) << "a component on a hidden object is not live";
    // C0 was never switched off itself. The lookup has to take the state of its parent into
    // account.
    a->SetActive(false);
    EXPECT_EQ(s.Find("C0"), nullptr) << "hiding a parent hides its children";
}

TEST(Scene, FieldReferencesResolveToObjectsComponentsAndTemplates) {
    // A comes first and names objects that are defined after it, so references cannot be resolved
    // until the whole scene exists. "B/Kid" is a path from a root object to its child.
    auto g =
        Load({Obj("A", {{"components",
                         {{{"type", "Probe"},
                           {"peer", "B"},
                           {"target", "B/Kid"},
                           {"spawn", "Thing"},
                           {"label", "x"}}}}}),
              Obj("B", {{"components", {{{"type", "Probe"}}}}, {"children", {Obj("Kid")}}})},
             {{"things.json", {{"templates", {{{"name", "Thing"}, {"object", Obj("Thing")}}}}}}});
    Probe& a = ProbeOf(*g, "A");
    // The data names the object "B" in both kinds of reference. Because this field has the type
    // Probe*, it receives the component on that object.
    EXPECT_EQ(a.peer, &ProbeOf(*g, "B"));
    EXPECT_EQ(a.target, g->scene().Find("Kid"));
    ASSERT_TRUE(a.spawn);
    EXPECT_EQ(a.spawn->name, "Thing");
    EXPECT_EQ(a.label, "x");
}

TEST(Scene, NullInAReferenceFieldLeavesItEmpty) {
    // An object, a component and a template given as null, and a null among listed objects.
    auto g = Load({Obj("A", {{"components",
                              {{{"type", "Probe"},
                                {"peer", nullptr},
                                {"target", nullptr},
                                {"spawn", nullptr},
                                {"targets", {"B", nullptr, "A"}}}}}}),
                   Obj("B")});
    Probe& a = ProbeOf(*g, "A");
    EXPECT_EQ(a.peer, nullptr);
    EXPECT_EQ(a.target, nullptr);
    EXPECT_EQ(a.spawn, nullptr);
    // The null keeps its place in the list: B at index 0, null at 1, A at 2. Dropping it would
    // shift the later entries.
    EXPECT_EQ(a.targets,
              (std::vector<GameObject*>{g->scene().Find("B"), nullptr, g->scene().Find("A")}));
}

// ---- Transforms -----------------------------------------------------------------------------

TEST(Transform, PitchConventionsOfTheRaceAxis) {
    auto g = Load({Obj("D", {{"euler", {10, 90, 0}}})});
    pl::Transform& t = g->scene().Find("D")->transform();
    struct Case {
        float pitch;
    };
    // The pitches lie on both sides of level: 350 is ten degrees nose up, 10 is ten degrees nose
    // down.
    for (float p : {0.0f, 10.0f, 350.0f, 29.9f, 330.1f}) {
        t.SetEulerAngles({p, 90, 0});
        // Yaw 90 turns forward to +x, and a positive pitch dips it. At pitch 10 the result is
        // about (0.985, -0.174, 0).
        Vec3 f = t.forward();
        EXPECT_NEAR(f.x, std::cos(p * pl::kDegToRad), 1e-6) << p;
        EXPECT_NEAR(f.y, -std::sin(p * pl::kDegToRad), 1e-6) << p;
        // Compared exactly, not within a tolerance. The cosine of 90 degrees in floating point is
        // not quite zero, and even so small a z would add up to a drift out of the lane.
        EXPECT_EQ(f.z, 0.0f) << "an object facing the race axis never leaves its lane";
    }
    t.SetEulerAngles({350, 90, 0});
    // 350 + 15 = 365, which wraps to 5. The next turn gives 5 - 10 = -5, which wraps to 355.
    t.RotateAboutOwnX(15);
    EXPECT_FLOAT_EQ(t.eulerAngles().x, 5.0f) << "a turn by a gives p + a mod 360";
    t.RotateAboutOwnX(-10);
    EXPECT_FLOAT_EQ(t.eulerAngles().x, 355.0f);
    // Setting angles wraps them as well: -30 becomes 330, 450 becomes 90 and 720 becomes 0.
    t.SetEulerAngles({-30, 450, 720});
    EXPECT_FLOAT_EQ(t.eulerAngles().x, 330.0f);
    EXPECT_FLOAT_EQ(t.eulerAngles().y, 90.0f);
    EXPECT_FLOAT_EQ(t.eulerAngles().z, 0.0f);
    t.SetPosition({0, 0, 5});
    t.SetEulerAngles({30, 90, 0});
    // The step is along the object's own axes. Two units forward at pitch 30 give 2 * cos 30 =
    // 1.732 in x and -2 * sin 30 = -1 in y, with z left at 5.
    t.Translate({0, 0, 2});
    EXPECT_NEAR(t.position().x, 2 * std::cos(30 * pl::kDegToRad), 1e-5);
    EXPECT_NEAR(t.position().y, -1.0f, 1e-5);
    EXPECT_EQ(t.position().z, 5.0f);
    // The direction has length 1.414, so it need not be a unit vector. Upward is negative pitch:
    // -45 wraps to 315.
    t.LookAlong({1, 1, 0});
    EXPECT_NEAR(t.eulerAngles().x, 315.0f, 1e-3) << "looking up 45 degrees is pitch 315";
    EXPECT_NEAR(t.eulerAngles().y, 90.0f, 1e-3);
}

TEST(Transform, ChildrenFollowTheirParent) {
    // Yaw 90 turns the child's local z of 2 into world x, so it stands at (10 + 2, 1, 0).
    auto g = Load({Obj("P", {{"position", {10, 0, 0}},
                             {"euler", {0, 90, 0}},
                             {"children", {Obj("C", {{"position", {0, 1, 2}}})}}})});
    GameObject* p = g->scene().Find("P");
    GameObject* c = g->scene().Find("C");
    EXPECT_NEAR(c->transform().position().x, 12.0f, 1e-5) << "local +z is the parent's forward";
    EXPECT_NEAR(c->transform().position().y, 1.0f, 1e-5);
    p->transform().SetPosition({20, 5, 0});
    EXPECT_NEAR(c->transform().position().x, 22.0f, 1e-5);
    EXPECT_NEAR(c->transform().position().y, 6.0f, 1e-5);
    // SetPosition takes world coordinates and works out the local ones. From the parent at (20, 5,
    // 0) the origin lies 20 behind along its forward axis, hence local z -20.
    c->transform().SetPosition({0, 0, 0});
    EXPECT_NEAR(c->transform().localPosition().z, -20.0f, 1e-5);
}

// ---- Components, start order, templates -------------------------------------------------------

TEST(Scene, CreationHooksRunAtLoadAndStartUpsInTheirDeclaredOrder) {
    std::vector<std::string> order;
    Early::order = &order;
    // The objects are listed in the reverse of the expected start order, so the declared order has
    // to overrule the scene's.
    auto g = Load({Obj("L", {{"components", {{{"type", "Late"}}}}}),
                   Obj("P", {{"components", {{{"type", "Probe"}}}}}),
                   Obj("E", {{"components", {{{"type", "Early"}}}}})});
    Probe& p = ProbeOf(*g, "P");
    EXPECT_EQ(p.log, (std::vector<std::string>{"awake"}))
        << "created, not started, before the first frame";
    g->Run(1);
    EXPECT_EQ(order, (std::vector<std::string>{"early:E", "late:L"}));
    EXPECT_EQ(p.log, (std::vector<std::string>{"awake", "start"}));
    // The first frame runs Start and then also Update, so a component does not lose its first
    // frame.
    EXPECT_EQ(p.updates, 1);
    g->Run(2);
    EXPECT_EQ(p.log.size(), 2u) << "Start runs once";
    // The vector is local to this test while the pointer is static. Left set, it would dangle for
    // the next test that starts an Early or a Late.
    Early::order = nullptr;
}

TEST(Scene, InstancesOfTemplatesAreCreatedThenStartedBeforeTheirFirstFrame) {
    // The root's position is far from the ones used below, so a copy that kept it would stand out.
    // Kid's position is local and must survive.
    json thing = Obj("Thing", {{"position", {100, 100, 100}},
                               {"components", {{{"type", "Probe"}}}},
                               {"children", {Obj("Kid", {{"position", {1, 0, 0}}})}}});
    auto g = Load({Obj("Holder")},
                  {{"t.json", {{"templates", {{{"name", "Thing"}, {"object", thing}}}}}}});
    auto& s = g->scene();
    const pl::Template* t = s.content().FindTemplate("Thing");
    ASSERT_TRUE(t);
    GameObject* a = s.Instantiate(*t, {1, 2, 3}, pl::Quat::Identity());
    GameObject* b = s.Instantiate(*t, {0, 0, 0}, pl::Quat::Identity(), s.Find("Holder"));
    EXPECT_EQ(a->transform().position(), (Vec3{1, 2, 3}))
        << "the given position, not the template's";
    EXPECT_EQ(b->parent(), s.Find("Holder"));
    // The root goes to x 1 and Kid keeps its local x of 1, so Kid stands at world x 2.
    EXPECT_NEAR(a->FindChild("Kid")->transform().position().x, 2.0f, 1e-6);
    // Awake has run inside Instantiate. Start waits for the next frame, so the caller can still
    // set fields in between.
    EXPECT_EQ(a->GetComponent<Probe>()->log, (std::vector<std::string>{"awake"}));
    g->Run(1);
    EXPECT_EQ(a->GetComponent<Probe>()->log, (std::vector<std::string>{"awake", "start"}));
}

// ---- Destruction ------------------------------------------------------------------------------

TEST(Scene, DestroyingRemovesAtOnceWithChildrenAndEndsRoutines) {
    auto g = Load({Obj("A", {{"tag", "T"},
                             {"components", {{{"type", "Probe"}}}},
                             {"children", {Obj("Kid", {{"tag", "T"}})}}}),
                   Obj("B", {{"tag", "T"}}), Obj("C"), Obj("D")});
    auto& s = g->scene();
    g->Run(1);
    Probe& p = ProbeOf(*g, "A");
    // Leaves a routine waiting between "step1" and "step2", so the destruction meets one that is
    // still pending.
    p.StartRoutine(p.Steps());
    GameObject* a = s.Find("A");
    s.Destroy(a);
    // Read before another frame runs: the object is already out of the lookups, but its pointer
    // can still be asked whether it is destroyed.
    EXPECT_TRUE(a->destroyed());
    EXPECT_EQ(s.Find("A"), nullptr);
    EXPECT_EQ(s.Find("Kid"), nullptr);
    // A, Kid and B had the tag. Kid went with its parent, which leaves B.
    EXPECT_EQ(s.FindAllWithTag("T").size(), 1u);
    EXPECT_EQ(s.Find<Probe>(), nullptr);
    // A delay counts game time: 0.5 s is 30 frames, made up of the single frame and the 29 run
    // below.
    s.Destroy(s.Find("C"), 0.5f);
    s.DestroyAtEndOfFrame(s.Find("D"));
    EXPECT_TRUE(s.Find("D")) << "still there until the frame ends";
    g->Run(1);
    EXPECT_EQ(s.Find("D"), nullptr);
    EXPECT_TRUE(s.Find("C"));
    g->Run(29);  // 0.5 s after the request
    EXPECT_EQ(s.Find("C"), nullptr);
    EXPECT_TRUE(s.Find("B"));
}

// ---- Timed routines ---------------------------------------------------------------------------

TEST(Routine, RunsAtOnceResumesInGameTimeAndStopsForGood) {
    auto g = Load({Obj("A", {{"components", {{{"type", "Probe"}, {"wait", 2.0}}}}})});
    g->Run(1);
    Probe& p = ProbeOf(*g, "A");
    // Drops "awake" and "start", so the comparisons below see the routine's entries alone.
    p.log.clear();
    pl::RoutineHandle h = p.StartRoutine(p.Steps());
    EXPECT_TRUE(h);
    EXPECT_EQ(p.log, (std::vector<std::string>{"step1"})) << "runs inside the start call";
    // 119 frames are 1.983 s, just short of the wait of 2 s. The next frame completes it.
    g->Run(119);
    EXPECT_EQ(p.log.size(), 1u);
    g->Run(1);  // two seconds at 60 frames per second
    EXPECT_EQ(p.log, (std::vector<std::string>{"step1", "step2"}));
    p.StopRoutine(h);
    // Five seconds, well past the second wait of 2 s, so a routine that was still alive would have
    // logged "step3".
    g->Run(300);
    EXPECT_EQ(p.log.size(), 2u) << "a stopped routine never runs its remaining steps";
    p.StopRoutine(h);  // stopping it again, or an ended one, does nothing
    pl::RoutineHandle done = p.StartRoutine(p.Instant());
    EXPECT_TRUE(done) << "a routine that ends at once still has a handle";
    p.StopRoutine(done);
    // An empty handle is accepted too, so a component can stop a routine that it never started.
    p.StopRoutine(pl::RoutineHandle{});
    EXPECT_EQ(p.log.back(), "instant");
}

TEST(Routine, ARoutineMayStopAnotherWhileBothAreRunning) {
    auto g = Load({Obj("A", {{"components", {{{"type", "Probe"}, {"wait", 0.5}}}}})});
    g->Run(1);
    Probe& p = ProbeOf(*g, "A");
    // Started first, so it is already waiting when the second routine stops it. Otherwise "step2"
    // would come after 30 frames.
    pl::RoutineHandle steps = p.StartRoutine(p.Steps());
    p.StartRoutine(p.StopsOther(&steps));
    // Two seconds cover both half-second waits, so a late resumption would show as well.
    g->Run(120);
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "step2"), 0);
}

TEST(Routine, FrameTimeIsClampedBeforeGameplaySeesIt) {
    auto g = Load({Obj("A", {{"components", {{{"type", "Probe"}}}}})});
    auto& s = g->scene();
    // `dt` goes in and `seen` is what gameplay reads. Negative and NaN steps become 0, and those
    // above a third of a second become a third. A NaN that got through would stay in the clock for
    // good, since adding to NaN gives NaN.
    struct Case {
        float dt;
        float seen;
    } cases[] = {{0.0f, 0.0f},
                 {-1.0f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f / 3.0f},
                 {5.0f, 1.0f / 3.0f},
                 {0.5f, 1.0f / 3.0f},
                 {1.0f / 3.0f, 1.0f / 3.0f},
                 {0.02f, 0.02f}};
    for (const Case& c : cases) {
        // The cases share one scene and its clock runs on, so the advance is measured as a
        // difference.
        double before = s.time();
        g->engine->Frame(c.dt);
        EXPECT_FLOAT_EQ(s.deltaTime(), c.seen) << c.dt;
        EXPECT_NEAR(s.time() - before, c.seen, 1e-6) << c.dt;
    }
}

// ---- Reload -----------------------------------------------------------------------------------

TEST(Scene, ReloadRebuildsEverythingButKeptObjects) {
    auto g = Load({Obj("Kept", {{"components", {{{"type", "Probe"}}}}}),
                   Obj("Other", {{"components", {{{"type", "Probe"}}}}})});
    auto& s = g->scene();
    g->Run(1);
    GameObject* kept = s.Find("Kept");
    GameObject* other = s.Find("Other");
    s.KeepAcrossLoads(kept);
    Probe& otherProbe = *other->GetComponent<Probe>();
    // The old Other is left with a routine in its first wait. The scene that owns it goes away
    // before the 60 frames are over.
    otherProbe.StartRoutine(otherProbe.Steps());
    // Records a request and leaves the scene alone, so the code that asks for a reload can go on
    // using its objects for the rest of the frame.
    s.LoadScene("Test");
    EXPECT_EQ(s.Find("Other"), other) << "the reload waits for the end of the frame";
    g->Run(1);
    // Two objects are now called "Kept", and the lookup gives the one that was there before the
    // reload.
    EXPECT_EQ(s.Find("Kept"), kept) << "the kept object is the old one";
    ASSERT_TRUE(s.Find("Other"));
    // Compared as an address only. `other` and `otherProbe` belong to the old scene and must not
    // be dereferenced from here on.
    EXPECT_NE(s.Find("Other"), other);
    EXPECT_EQ(s.FindAllWithTag("").size(), 0u);
    // The scene defines "Kept" again: a fresh copy exists beside the kept one.
    g->Run(1);
    // The log has no "step1", so this Probe is new and has not inherited the state of the old one.
    EXPECT_EQ(s.Find("Other")->GetComponent<Probe>()->log,
              (std::vector<std::string>{"awake", "start"}));
    // 200 frames are more than the 120 that both waits of Steps take, so a routine that had
    // outlived its object would have resumed in this time.
    g->Run(200);  // the old routine ended with its scene
}

// ---- Physics glue -----------------------------------------------------------------------------

namespace {
// A collider's size is multiplied by its object's scale: a box of {1, 1, 1} on an object scaled
// {40, 1, 1} is 40 wide.
json Box(json size, bool trigger = false) {
    json c = {{"shape", "box"}, {"size", size}};
    if (trigger)
        c["trigger"] = true;
    return c;
}
}  // namespace

TEST(Physics, LanesContactsAfterTheStepAndRays) {
    // The floor's centre is at y -1 and its top at -0.5, so a box of height 1 rests with its
    // centre at y 0. The floor reaches from x -20 to 20, which includes Box5's x of 3, so nothing
    // but the z lane keeps Box5 from landing on it.
    json dynamicBody = {{"type", "dynamic"}, {"colliders", {Box({1, 1, 1})}}};
    auto g = Load({
        Obj("Floor0", {{"position", {0, -1, 0}},
                       {"scale", {40, 1, 1}},
                       {"body", {{"colliders", {Box({1, 1, 1})}}}}}),
        Obj("Box0", {{"position", {0, 1, 0}},
                     {"body", dynamicBody},
                     {"components", {{{"type", "Probe"}}}}}),
        Obj("Box5", {{"position", {3, 1, 5}},
                     {"body", dynamicBody},
                     {"components", {{{"type", "Probe"}}}}}),
        Obj("Gate", {{"tag", "G"},
                     {"position", {6, 0, 5}},
                     {"body", {{"colliders", {Box({1, 4, 1}, true)}}}}}),
    });
    auto& s = g->scene();
    g->Run(60);
    Probe& p0 = ProbeOf(*g, "Box0");
    Probe& p5 = ProbeOf(*g, "Box5");
    EXPECT_NEAR(s.Find("Box0")->transform().position().y, 0.0f, 0.05f) << "rests on the floor";
    EXPECT_LT(s.Find("Box5")->transform().position().y, -2.0f)
        << "another lane's floor does not hold it";
    // One entry after 60 frames: lying on the floor is a single contact, not a new one in each
    // step.
    ASSERT_EQ(p0.contacts.size(), 1u);
    EXPECT_EQ(p0.contacts[0].first, "collide:Floor0");
    EXPECT_FLOAT_EQ(p0.contacts[0].second, 1.0f / 60.0f)
        << "frame time reads the step inside a hook";
    // Box5 falls in the gate's lane but beside it: it spans x 2.5 to 3.5, the gate 5.5 to 6.5.
    EXPECT_TRUE(p5.contacts.empty());
    // Teleporting moves the body; a trigger in the same lane reports the entry.
    s.Find("Box5")->transform().SetPosition({6, 0, 5});
    g->Run(2);
    ASSERT_FALSE(p5.contacts.empty());
    EXPECT_EQ(p5.contacts[0].first, "trigger:Gate");
    // Rays: the nearest hit in the ray's own lane; triggers are not hit.
    auto hit = s.physics().Raycast({-10, 0, 0}, {1, 0, 0}, 50);
    ASSERT_TRUE(hit);
    // The ray runs at y 0, above the floor's top at -0.5. It starts at x -10 and meets the box's
    // left face at x -0.5, which gives 9.5.
    EXPECT_EQ(hit->object->name(), "Box0");
    EXPECT_NEAR(hit->distance, 9.5f, 0.06f);
    EXPECT_FALSE(s.physics().Raycast({-10, 10, 5}, {1, 0, 0}, 50)) << "the gate is a trigger";
    EXPECT_FALSE(s.physics().Raycast({-10, 0, 2.5f}, {1, 0, 0}, 50)) << "no collider at z 2.5";
}

TEST(Physics, AHookThatDestroysEitherObjectEndsTheDeliveryOfThatContact) {
    // The faller's first component destroys one of the pair; its second component and the
    // other object's component must then hear nothing of the contact.
    std::vector<std::string> heard;
    Listener::heard = &heard;
    for (bool removeSelf : {false, true}) {
        for (bool trigger : {false, true}) {
            SCOPED_TRACE(std::string(removeSelf ? "destroys itself" : "destroys the other") +
                         (trigger ? " in a trigger" : " on a collision"));
            // The vector is shared by the four combinations, so entries from one round must not
            // count in the next.
            heard.clear();
            // Remover has to stand before Listener in the component list. In the other order the
            // Listener would rightly hear the contact before anything was destroyed.
            json remover = {{"type", "Remover"}, {"removeSelf", removeSelf}};
            auto g = Load({
                Obj("Faller", {{"position", {0, 1, 0}},
                               {"body", {{"type", "dynamic"}, {"colliders", {Box({1, 1, 1})}}}},
                               {"components", {remover, {{"type", "Listener"}}}}}),
                Obj("Ground", {{"position", {0, -1, 0}},
                               {"scale", {40, 1, 1}},
                               {"body", {{"colliders", {Box({1, 1, 1}, trigger)}}}},
                               {"components", {{{"type", "Listener"}}}}}),
            });
            const char* gone = removeSelf ? "Faller" : "Ground";
            // Steps frame by frame until the object is gone, so the test does not depend on how
            // long the fall takes. The limit of 120 frames ends the loop if no contact comes.
            for (int i = 0; i < 120 && g->scene().Find(gone); ++i)
                g->Run(1);
            EXPECT_FALSE(g->scene().Find(gone)) << "the contact happened";
            // Covers both listeners: the one behind the Remover on Faller and the one on Ground.
            // The survivor must not hear of the contact either.
            EXPECT_EQ(heard, std::vector<std::string>{});
        }
    }
    Listener::heard = nullptr;
}

TEST(Physics, ABodysTurnsReachItsObjectThroughTheWritersGivenOrAboutWorldZ) {
    // Two boxes, one in each lane, dropped with their centres past a ledge's edge: they tip.
    auto ledge = [](float z) {
        // The ledge is 21 wide around x -10, so it ends at x 0.5. A box centred at 0.9 covers 0.4
        // to 1.4: it catches the edge with a tenth of its width and tips over.
        return json{{"position", {-10, -1, z}},
                    {"scale", {21, 1, 1}},
                    {"body", {{"colliders", {Box({1, 1, 1})}}}}};
    };
    json tipping = {{"type", "dynamic"}, {"colliders", {Box({1, 1, 1})}}};
    auto g = Load({Obj("Ledge0", ledge(0)), Obj("Ledge5", ledge(5)),
                   Obj("Plain", {{"position", {0.9, 0.2, 0}}, {"body", tipping}}),
                   Obj("Written", {{"position", {0.9, 0.2, 5}}, {"body", tipping}})});
    auto& s = g->scene();
    std::vector<std::pair<float, float>> calls;  // angle, turn
    GameObject* written = s.Find("Written");
    // The writer records what it is given and leaves the object alone, which is what the checks on
    // `turn` and on the angles below rest on. It captures locals by reference, so no frame may run
    // after they are gone.
    written->rigidbody()->SetPlaneTurnWriter([&](GameObject& o, float angle, float turn) {
        EXPECT_EQ(&o, written);
        calls.push_back({angle, turn});
    });
    g->Run(60);
    Vec3 plain = s.Find("Plain")->transform().eulerAngles();
    EXPECT_NEAR(plain.x, 0.0f, 1e-3f);
    EXPECT_NEAR(plain.y, 0.0f, 1e-3f);
    // Adding 180 before wrapping and taking it off afterwards measures the tilt on either side of
    // level: 350 becomes 530, then 170, then -10, whose size is 10. Without it a small tilt the
    // other way would read as 350.
    EXPECT_GT(std::fabs(pl::NormalizeAngle(plain.z + 180.0f) - 180.0f), 5.0f)
        << "without a writer the object turns about world z";
    ASSERT_FALSE(calls.empty()) << "the written box tipped too";
    // `turn` is the step from the object's present angle to the body's. The object stays at 0, so
    // a body at 12 degrees gives a turn of 12, not the change since the last call.
    for (auto [angle, turn] : calls)
        EXPECT_FLOAT_EQ(turn, angle) << "the writer wrote nothing, so every turn is from 0";
    Vec3 still = written->transform().eulerAngles();
    // Angles are kept from 0 up to 360, so they cannot cancel out and a sum of 0 means that each
    // is 0.
    EXPECT_EQ(still.x + still.y + still.z, 0.0f) << "only the writer turns it";
    EXPECT_LT(written->transform().position().y, 0.0f) << "its position follows the body";
}

TEST(Physics, HidingAnObjectTakesItsBodyOutOfTheWorld) {
    auto g = Load({Obj("Floor", {{"position", {0, -1, 0}},
                                 {"scale", {40, 1, 1}},
                                 {"body", {{"colliders", {Box({1, 1, 1})}}}}}),
                   Obj("Box", {{"position", {0, 1, 0}},
                               {"body", {{"type", "dynamic"}, {"colliders", {Box({1, 1, 1})}}}}})});
    auto& s = g->scene();
    g->Run(30);
    s.Find("Floor")->SetActive(false);
    g->Run(30);
    // On the floor the box would rest at y 0. Below -1 it has passed the place where the floor
    // was.
    EXPECT_LT(s.Find("Box")->transform().position().y, -1.0f);
}

TEST(Pause, FreezesGameTimeWhileFramesAndControlsGoOn) {
    auto g =
        Load({Obj("A", {{"components", {{{"type", "Probe"}}}}}),
              Obj("Faller", {{"position", {0, 10, 0}},
                             {"body", {{"type", "dynamic"}, {"colliders", {Box({1, 1, 1})}}}}}),
              Obj("Doomed"),
              Obj("Press", {{"ui", true},
                            {"components", {{{"type", "Button"}, {"onClick", "Probe.Poke"}}}}})});
    // Press names the operation by component type, "Probe.Poke", although the Probe sits on
    // another object.
    auto& s = g->scene();
    g->Run(1);
    Probe& a = ProbeOf(*g, "A");
    // Two timers are pending when the pause begins: a routine with 1 s to wait and a destruction
    // due in 0.5 s.
    a.StartRoutine(a.Steps());
    s.Destroy(s.Find("Doomed"), 0.5f);
    s.SetPaused(true);
    const double pausedAt = s.time();
    const float y = s.Find("Faller")->transform().position().y;
    const int updates = a.updates;
    // Two seconds of paused frames, longer than either timer, so one that counted real time would
    // fire here.
    for (int i = 0; i < 120; ++i) {
        g->engine->Frame(1.0f / 60.0f);
        EXPECT_EQ(s.deltaTime(), 0.0f);
    }
    EXPECT_FLOAT_EQ(s.unpausedDeltaTime(), 1.0f / 60.0f);
    // Exact equality holds because a paused frame adds 0 to the clock, which leaves no rounding
    // error to allow for.
    EXPECT_EQ(s.time(), pausedAt);
    EXPECT_EQ(a.updates, updates + 120) << "per-frame calls go on";
    EXPECT_EQ(s.Find("Faller")->transform().position().y, y) << "physics does not step";
    EXPECT_TRUE(s.Find("Doomed")) << "delayed destructions wait";
    EXPECT_TRUE(s.Press("Press")) << "controls answer";
    EXPECT_EQ(a.log, (std::vector<std::string>{"awake", "start", "step1", "poke"}));

    s.SetPaused(false);
    // Half a second of game time: enough for the delayed destruction, half of the routine's wait.
    g->Run(30);
    EXPECT_FALSE(s.Find("Doomed"));
    EXPECT_LT(s.Find("Faller")->transform().position().y, y);
    EXPECT_EQ(a.log.size(), 4u) << "the wait counts game time only";
    // Makes 61 frames since the pause ended, one more than the 60 that the wait needs.
    g->Run(31);
    EXPECT_EQ(a.log.back(), "step2");
}

// ---- Content errors ---------------------------------------------------------------------------

TEST(Content, BrokenContentNamesTheFileAndTheField) {
    // `where` is the path to the faulty value, with indices from 0:
    // "objects[0].components[0].wait" is the field of the first component of the first object. The
    // case without a name builds its JSON by hand, since Obj always adds one.
    struct Case {
        const char* what;
        json objects;
        std::string where;
    } cases[] = {
        {"missing field",
         {Obj("A", {{"components", {{{"type", "Button"}}}}})},
         "objects[0].components[0].onClick"},
        {"wrong type",
         {Obj("A", {{"components", {{{"type", "Probe"}, {"wait", "soon"}}}}})},
         "objects[0].components[0].wait"},
        {"unknown template",
         {Obj("A", {{"components", {{{"type", "Probe"}, {"spawn", "Nope"}}}}})},
         "objects[0].components[0].spawn"},
        {"missing object",
         {Obj("A", {{"components", {{{"type", "Probe"}, {"target", "Ghost"}}}}})},
         "objects[0].components[0].target"},
        {"unknown component",
         {Obj("A", {{"components", {{{"type", "Nope"}}}}})},
         "objects[0].components[0].type"},
        {"unknown field",
         {Obj("A", {{"components", {{{"type", "Probe"}, {"wiat", 1}}}}})},
         "objects[0].components[0].wiat"},
        {"bad vector", {Obj("A", {{"position", {1, 2}}})}, "objects[0].position"},
        {"no name", {json{{"tag", "x"}}}, "objects[0].name"},
    };
    for (const Case& c : cases) {
        pl::test::TempDir dir;
        std::string path = dir.Write("game.json", Scene(c.objects).dump());
        // Declared inside the loop, so that a location left by an earlier case cannot satisfy a
        // later one.
        pl::engine::ContentError err;
        auto e = pl::engine::Engine::Create(path, TestRegistry(), {}, &err);
        EXPECT_FALSE(e) << c.what;
        EXPECT_EQ(err.where, c.where) << c.what << ": " << err.Message();
        // Searched for as a part, because the reported name may carry the path of the temporary
        // directory.
        EXPECT_NE(err.file.find("game.json"), std::string::npos) << c.what;
    }
    pl::test::TempDir dir;
    std::string path = dir.Write("game.json", "{ not json");
    pl::engine::ContentError err;
    EXPECT_FALSE(pl::engine::Engine::Create(path, TestRegistry(), {}, &err));
    // A file that does not exist fails in the same way as one that cannot be parsed: no engine
    // comes back.
    EXPECT_FALSE(pl::engine::Engine::Create(dir.path() + "/absent.json", TestRegistry(), {}, &err));
}

// ---- Random generator -------------------------------------------------------------------------

TEST(Random, RangesAndDeterminism) {
    // Two generators with one seed must give the same sequence, provided that they are asked for
    // the same draws in the same order.
    pl::Random a(42), b(42);
    // Each bound starts at the far end of the range, so the first draw can move both.
    float lo = 1, hi = 0;
    bool sawTop = false;
    for (int i = 0; i < 200000; ++i) {
        float f = a.Range(0.0f, 1.0f);
        EXPECT_EQ(f, b.Range(0.0f, 1.0f));
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        int k = a.Range(3);
        // The result is not needed, but the draw is: without it `b` would fall one step behind and
        // the next float comparison would fail.
        b.Range(3);
        ASSERT_TRUE(k >= 0 && k < 3);
        // An integer range leaves out its upper bound, so 2 is the largest value of Range(3) and
        // has to turn up.
        sawTop = sawTop || k == 2;
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_TRUE(sawTop);
    EXPECT_EQ(a.Range(1), 0);
    // An empty range gives 0 as well, so a caller that picks from an empty list must check the
    // list itself.
    EXPECT_EQ(a.Range(0), 0);
    EXPECT_EQ(a.Range(-5.0f, -5.0f), -5.0f);
}
