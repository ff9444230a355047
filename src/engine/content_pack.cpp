// The loaded content as bytes: what the loader produced after all its checks, written once at
// build time (the page's build) and read back into the same values, so that a program can run
// the content without parsing or checking it again.
//
// A packed file opens with its format, the content's version and a digest of the component
// types it was made for (their names, fields and rules); a file of another format, other
// content or other components is refused whole. Components and fields are kept as their place
// in the registry, references to templates, materials, clips and mixer groups as their place
// in the content's lists.
#include <array>
#include <cstring>

#include "engine/content.hpp"
#include "engine/packed_bytes.hpp"
#include "engine/synth/synth.hpp"

namespace pl::engine {

namespace {

// Writes a loaded Content to a flat run of bytes and rebuilds it from them. Pack lays down a
// header, the settings and lists, then the object trees, and closes with a digest of everything
// before it. Unpack runs Header, which checks the bytes as a whole, and then Contents, which reads
// the parts in the order Pack wrote them. The bytes carry no field names, so each write in Packer
// needs its matching read in ContentUnpacker, in the same order and of the same type. Places in
// lists stand in for pointers, which is why RulesDigest has to agree on both sides.
constexpr std::array<char, 8> kMagic = {'P', 'L', 'C', 'O', 'N', 'T', 'N', 'T'};
// Stands in the error where a file name would be, as the bytes come without one.
constexpr const char* kPackedName = "(packed content)";

/// FNV-1a 64, as the content's own version.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. Each step feeds on the
        // last, so the order of the bytes counts.
        for (size_t i = 0; i < n; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    // The length goes in first, so that neighbouring strings cannot run together: "ab" then "c"
    // folds differently from "a" then "bc".
    void Text(const std::string& s) {
        Number(s.size());
        Bytes(s.data(), s.size());
    }
    /// Counts as 64 bits, so that a 32-bit build (the page's) folds what a 64-bit one does.
    void Number(size_t n) { Fixed(static_cast<uint64_t>(n)); }
    void Number(double v) { Fixed(v); }
    void Number(bool b) { Fixed(static_cast<uint8_t>(b ? 1 : 0)); }
    void Number(int v) { Fixed(static_cast<int32_t>(v)); }

  private:
    // Folds the value as it lies in memory, so the width of T and the byte order of the machine
    // are part of the result.
    template <class T>
    void Fixed(T v) {
        Bytes(&v, sizeof v);
    }
};

// The order of these calls is part of the digest: moving one changes the result for the same
// rules, and files packed before are then refused.
void FoldField(Digest& d, const FieldInfo& f) {
    d.Text(f.name);
    d.Number(static_cast<int>(f.kind));
    d.Number(f.optional);
    d.Number(f.least);
    d.Number(f.most);
    d.Number(f.aboveLeast);
    d.Number(f.atLeast);
    // Each list is preceded by its size, so a name moved from one list to the next changes the
    // digest even though the names read in sequence are the same.
    for (const auto* list : {&f.enumNames, &f.eachHolds, &f.oneOf}) {
        d.Number(list->size());
        for (const std::string& s : *list)
            d.Text(s);
    }
    // Element and record fields are folded by the same function, to any depth, which ends only
    // because a description does not contain itself.
    if (f.array.element)
        FoldField(d, *f.array.element);
    if (f.array.structFields) {
        d.Number(f.array.structFields->size());
        for (const FieldInfo& g : *f.array.structFields)
            FoldField(d, g);
    }
}

// Types and fields are folded in registry order. Reordering them changes the digest, as it must,
// because packed components and fields are known only by their place.
uint64_t RulesDigest(const ComponentRegistry& registry) {
    Digest d;
    d.Number(registry.types().size());
    for (const ComponentType& t : registry.types()) {
        d.Text(t.name);
        d.Number(t.fields.size());
        for (const FieldInfo& f : t.fields)
            FoldField(d, f);
    }
    return d.value;
}

/// The list a reference field points into, by its kind.
template <class List>
size_t PlaceIn(const List& list, const void* item) {
    // Items are compared by address, not by name, so a pointer to an equal item elsewhere is not
    // found. Places count from 1 to leave 0 for none: the third item gives 3, and the unpacker
    // takes it back from index 2.
    for (size_t i = 0; i < list.size(); ++i)
        if (&list[i] == item)
            return i + 1;
    return 0;  // none (or not one of the content's: written as none)
}

class Packer {
  public:
    // Appends to the string it is given. Pack keeps a writer of its own on the same string and
    // mixes calls to both, so the bytes land in the order of the calls.
    Packer(const Content& c, std::string& out) : content_(c), w_(out) {}

    void Vector(const Vec3& v) {
        w_.Real(v.x);
        w_.Real(v.y);
        w_.Real(v.z);
    }
    void ColorOf(const Color& c) {
        w_.Real(c.r);
        w_.Real(c.g);
        w_.Real(c.b);
        w_.Real(c.a);
    }

    // The pointer carries no type, so the kind of the field decides which list to search. The
    // unpacker makes the same choice from the same kind.
    size_t Reference(const FieldInfo& info, const void* p) {
        switch (info.kind) {
            case FieldKind::Template:
                return PlaceIn(content_.templates(), p);
            case FieldKind::Material:
                return PlaceIn(content_.materials(), p);
            case FieldKind::AudioClip:
                return PlaceIn(content_.clips(), p);
            case FieldKind::MixerGroup:
                return PlaceIn(content_.groups(), p);
            default:
                return 0;
        }
    }

    void Value(const FieldValue& v) {
        // The variant's index goes first and tells the reader what follows. The order of the
        // alternatives in FieldValue::Value is therefore part of the format, and Fits and the
        // unpacker's switch spell out the same numbers.
        w_.Byte(static_cast<uint8_t>(v.value.index()));
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // Types are matched exactly, without conversions. An empty value matches no branch
                // and is written as its index byte alone.
                if constexpr (std::is_same_v<T, float>)
                    w_.Real(x);
                else if constexpr (std::is_same_v<T, int>)
                    w_.Signed(x);
                else if constexpr (std::is_same_v<T, bool>)
                    w_.Byte(x ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::string>)
                    w_.Text(x);
                else if constexpr (std::is_same_v<T, Vec3>)
                    Vector(x);
                else if constexpr (std::is_same_v<T, Color>)
                    ColorOf(x);
                else if constexpr (std::is_same_v<T, const void*>)
                    w_.Count(Reference(*v.info, x));
                else if constexpr (std::is_same_v<T, size_t>)
                    w_.Count(x);
                else if constexpr (std::is_same_v<T, std::vector<FieldValue>>) {
                    w_.Count(x.size());
                    for (const FieldValue& e : x)
                        Value(e);
                } else if constexpr (std::is_same_v<T, std::vector<std::vector<FieldValue>>>) {
                    w_.Count(x.size());
                    // Each record is a list of fields of its own, so records of one array may give
                    // different fields. This needs `structFields` to be set on the field's
                    // description.
                    for (const auto& record : x)
                        Fields(*v.info->array.structFields, record);
                }
            },
            v.value);
    }

    /// Each given field as its place among `fields`, then its value.
    void Fields(const std::vector<FieldInfo>& fields, const std::vector<FieldValue>& given) {
        // Only the fields that were given are written, so a field left out of the content stays
        // left out after unpacking.
        w_.Count(given.size());
        for (const FieldValue& v : given) {
            // The subtraction is valid only when `info` points into this very vector, so Pack must
            // get the registry that the content was loaded with. A value for the third field
            // writes 2.
            w_.Count(static_cast<size_t>(v.info - fields.data()));
            Value(v);
        }
    }

    void Body(const BodyDef& b) {
        const BodyDesc& d = b.desc;
        w_.Byte(static_cast<uint8_t>(d.type));
        for (const float f :
             {d.x, d.y, d.angle, d.mass, d.linearDamping, d.angularDamping, d.gravityScale})
            w_.Real(f);
        // Two flags share a byte: a body with fixed rotation that is also a bullet writes 3.
        w_.Byte(static_cast<uint8_t>((d.fixedRotation ? 1 : 0) | (d.bullet ? 2 : 0)));
        w_.Count(d.user);
        w_.Count(d.colliders.size());
        for (const ColliderDesc& c : d.colliders) {
            w_.Byte(static_cast<uint8_t>((c.shape == ColliderDesc::Shape::Circle ? 1 : 0) |
                                         (c.trigger ? 2 : 0)));
            // All nine numbers are written for boxes and circles alike, so the reader needs no
            // branch on the shape.
            for (const float f : {c.centerX, c.centerY, c.halfWidth, c.halfHeight, c.radius, c.zMin,
                                  c.zMax, c.friction, c.restitution})
                w_.Real(f);
        }
        // Both lists carry their own count and are not tied to the number of colliders here.
        for (const auto* list : {&b.depths, &b.centersZ}) {
            w_.Count(list->size());
            for (const float f : *list)
                w_.Real(f);
        }
    }

    void Objects(const std::vector<ObjectDef>& objects, const ComponentRegistry& registry) {
        w_.Count(objects.size());
        for (const ObjectDef& o : objects) {
            w_.Text(o.name);
            w_.Text(o.tag);
            // Bit 4 tells the reader whether a body follows. An active object outside the UI with
            // a body writes 1 + 4 = 5.
            w_.Byte(static_cast<uint8_t>((o.active ? 1 : 0) | (o.ui ? 2 : 0) | (o.body ? 4 : 0)));
            Vector(o.position);
            Vector(o.euler);
            Vector(o.scale);
            // Signed, because a root has parent -1.
            w_.Signed(o.parent);
            if (o.body)
                Body(*o.body);
            w_.Count(o.components.size());
            for (const ComponentDef& c : o.components) {
                // As with fields, the place comes from pointer subtraction, so the type must
                // belong to the registry passed in.
                w_.Count(static_cast<size_t>(c.type - registry.types().data()));
                Fields(c.type->fields, c.fields);
            }
        }
    }

  private:
    const Content& content_;
    PackedWriter w_;
};

/// Whether a value held as the variant's alternative `index` is one that a field of `kind`
/// takes (as the loader converts it: no object is held as none).
bool Fits(FieldKind kind, uint8_t index) {
    switch (kind) {
        case FieldKind::Float:
            return index == 1;
        case FieldKind::Int:
        case FieldKind::Enum:
            return index == 2;
        case FieldKind::Bool:
            return index == 3;
        case FieldKind::String:
            return index == 4;
        case FieldKind::Vec3:
            return index == 5;
        case FieldKind::Color:
            return index == 6;
        case FieldKind::Object:
        // An object or component reference holds either nothing or the index of an object in its
        // tree.
        case FieldKind::ComponentRef:
            return index == 0 || index == 8;
        case FieldKind::Template:
        case FieldKind::Material:
        case FieldKind::AudioClip:
        case FieldKind::MixerGroup:
            return index == 7;
        case FieldKind::Array:
            return index == 9;
        case FieldKind::StructArray:
            return index == 10;
    }
    // Reached only by a kind that the switch does not list; no value fits it.
    return false;
}

}  // namespace

/// Reads a packed file back into a content; the first fault stops it.
class ContentUnpacker {
  public:
    // Keeps references to the content and the registry and reads from a view, so all three must
    // outlive the unpacker.
    ContentUnpacker(Content& c, const ComponentRegistry& r, std::string_view bytes)
        : content_(c), registry_(r), in_(bytes) {}

    // Later calls leave the first message in place. The reader is marked as failed as well, and
    // the constant false lets callers write `return Failed(...)` or `ok || Failed(...)`.
    bool Failed(const std::string& what) {
        if (error_.what.empty())
            error_ = {kPackedName, "", what};
        in_.Fail();
        return false;
    }
    const ContentError& error() const { return error_; }

    bool Header(std::string_view expectedVersion, std::string_view bytes) {
        // The magic comes before the digest check, so that a file of another sort is called that
        // and not damaged.
        for (const char c : kMagic)
            if (static_cast<char>(in_.Byte()) != c)
                return Failed("is not packed content");
        // The last eight bytes are a digest of all before them: a damaged file stops here.
        Digest d;
        uint64_t kept = 0;
        // Without this test the subtraction below would wrap around for a short input. The least
        // size is 8 bytes of magic and 8 of digest, 16 in all.
        if (bytes.size() < kMagic.size() + sizeof kept)
            return Failed("is damaged or cut short");
        d.Bytes(bytes.data(), bytes.size() - sizeof kept);
        // Copied byte by byte because the end of the view need not be aligned for a 64-bit read.
        std::memcpy(&kept, bytes.data() + bytes.size() - sizeof kept, sizeof kept);
        if (kept != d.value)
            return Failed("is damaged or cut short");
        // The format is settled before the fields after it are read, as another format may lay
        // them out differently.
        const uint32_t format = in_.Raw<uint32_t>();
        if (format != Content::kPackFormat)
            return Failed("is packed in format " + std::to_string(format) + ", this game reads " +
                          std::to_string(Content::kPackFormat));
        // Stored before the comparison, because version() speaks for the content's own digest.
        content_.digest_ = in_.Raw<uint64_t>();
        if (!expectedVersion.empty() && content_.version() != expectedVersion)
            return Failed("holds content " + content_.version() + ", not this game's " +
                          std::string(expectedVersion));
        // From here on, places in the registry can be looked up: with equal digests, a place means
        // the same type or field as it did when it was written.
        if (in_.Raw<uint64_t>() != RulesDigest(registry_))
            return Failed("was packed for other components or rules than this game's");
        // The reads above are not tested one by one; a single look at the reader's state
        // afterwards covers them.
        return in_.ok() || Failed("is cut short");
    }

    // One statement per component fixes the order of the reads; as arguments of a single call they
    // could be evaluated in any order.
    Vec3 Vector() {
        Vec3 v;
        v.x = in_.Real();
        v.y = in_.Real();
        v.z = in_.Real();
        return v;
    }
    Color ColorOf() {
        Color c;
        c.r = in_.Real();
        c.g = in_.Real();
        c.b = in_.Real();
        c.a = in_.Real();
        return c;
    }

    template <class List>
    bool Reference(const List& list, const void*& out) {
        const size_t place = in_.Count();
        // Places start at 1, so a place equal to the size is the last item: in a list of two, 2 is
        // accepted and 3 refused.
        if (place > list.size())
            return Failed("names an item past the end of its list");
        // The result points into the content's own list, which must already have its full length
        // when objects are read.
        out = place == 0 ? nullptr : &list[place - 1];
        return true;
    }

    // `units` is the number of objects in the tree being read and `depth` the number of lists
    // around this value. The value keeps a pointer to `info`, so the registry has to outlive the
    // content.
    bool Value(const FieldInfo& info, FieldValue& v, size_t units, int depth) {
        v.info = &info;
        // Bounds the recursion through lists and records: 2 * 100 + 24 = 224 levels are read and
        // the next is refused.
        if (depth > static_cast<int>(kMaxContentNesting))
            return Failed("nests values too deep");
        const uint8_t kind = in_.Byte();
        // Checked before the value itself is read, so each case below can count on a field of a
        // matching kind.
        if (!Fits(info.kind, kind))
            return Failed("gives field '" + info.name + "' a value of another kind");
        switch (kind) {
            case 0:
                v.value = std::monostate{};
                return true;
            case 1:
                v.value = in_.Real();
                return true;
            case 2:
                v.value = static_cast<int>(in_.Signed());
                return true;
            case 3:
                v.value = in_.Byte() != 0;
                return true;
            case 4:
                v.value = in_.Text();
                return true;
            case 5:
                v.value = Vector();
                return true;
            case 6:
                v.value = ColorOf();
                return true;
            case 7: {
                const void* p = nullptr;
                bool ok = false;
                // The byte 7 says only that this is a reference; the field's kind says to which
                // list.
                switch (info.kind) {
                    case FieldKind::Template:
                        ok = Reference(content_.templates_, p);
                        break;
                    case FieldKind::Material:
                        ok = Reference(content_.materials_, p);
                        break;
                    case FieldKind::AudioClip:
                        ok = Reference(content_.clips_, p);
                        break;
                    case FieldKind::MixerGroup:
                        ok = Reference(content_.groups_, p);
                        break;
                    default:
                        return Failed("gives a reference to a field that takes none");
                }
                v.value = p;
                return ok;
            }
            case 8: {
                const size_t object = in_.Count();
                // The index may be that of an object further on in the tree, since `units` is the
                // full count and not the number read so far.
                if (object >= units)
                    return Failed("names an object outside its tree");
                v.value = object;
                return true;
            }
            case 9: {
                // The description of the elements is dereferenced below, so a list field without
                // one has to stop here.
                if (!info.array.element)
                    return Failed("gives a list to a field that takes none");
                std::vector<FieldValue> elems(in_.Items());
                for (FieldValue& e : elems)
                    if (!Value(*info.array.element, e, units, depth + 1))
                        return false;
                v.value = std::move(elems);
                return true;
            }
            case 10: {
                if (!info.array.structFields)
                    return Failed("gives records to a field that takes none");
                std::vector<std::vector<FieldValue>> records(in_.Items());
                // Fields reads each record and calls Value again, with the depth raised by one, so
                // nesting through records counts towards the same limit.
                for (auto& r : records)
                    if (!Fields(*info.array.structFields, r, units, depth + 1))
                        return false;
                v.value = std::move(records);
                return true;
            }
            default:
                return Failed("holds a value of no known kind");
        }
    }

    bool Fields(const std::vector<FieldInfo>& fields, std::vector<FieldValue>& out, size_t units,
                int depth) {
        out.resize(in_.Items());
        for (FieldValue& v : out) {
            // The place is checked before it is used as an index: with four fields, 0 to 3 are
            // accepted.
            const size_t place = in_.Count();
            if (place >= fields.size())
                return Failed("gives a field its component does not have");
            if (!Value(fields[place], v, units, depth))
                return false;
        }
        // Value does not look for the end of the bytes after a plain number or text, so a file cut
        // short is caught here, once the list is through.
        return in_.ok() || Failed("is cut short");
    }

    bool Body(BodyDef& b) {
        BodyDesc& d = b.desc;
        const uint8_t type = in_.Byte();
        // The number is compared before the cast, so no value above Dynamic becomes a BodyType.
        if (type > static_cast<uint8_t>(BodyType::Dynamic))
            return Failed("holds a body of no known type");
        d.type = static_cast<BodyType>(type);
        for (float* f :
             {&d.x, &d.y, &d.angle, &d.mass, &d.linearDamping, &d.angularDamping, &d.gravityScale})
            *f = in_.Real();
        const uint8_t flags = in_.Byte();
        d.fixedRotation = (flags & 1) != 0;
        d.bullet = (flags & 2) != 0;
        d.user = in_.Count();
        d.colliders.resize(in_.Items());
        for (ColliderDesc& c : d.colliders) {
            const uint8_t shape = in_.Byte();
            // Takes the bits apart as Packer::Body joined them: 3 is a circle that is a trigger, 0
            // a solid box.
            c.shape = (shape & 1) != 0 ? ColliderDesc::Shape::Circle : ColliderDesc::Shape::Box;
            c.trigger = (shape & 2) != 0;
            for (float* f : {&c.centerX, &c.centerY, &c.halfWidth, &c.halfHeight, &c.radius,
                             &c.zMin, &c.zMax, &c.friction, &c.restitution})
                *f = in_.Real();
        }
        for (auto* list : {&b.depths, &b.centersZ}) {
            list->resize(in_.Items());
            for (float& f : *list)
                f = in_.Real();
        }
        return in_.ok() || Failed("is cut short");
    }

    bool Objects(std::vector<ObjectDef>& objects) {
        // The list gets its full length before the first object is read, because its size is the
        // limit for object references in the components.
        objects.resize(in_.Items());
        for (size_t i = 0; i < objects.size(); ++i) {
            ObjectDef& o = objects[i];
            o.name = in_.Text();
            o.tag = in_.Text();
            // The body's bit is kept until the transform and the parent have been read, as the
            // body follows them in the bytes.
            const uint8_t flags = in_.Byte();
            o.active = (flags & 1) != 0;
            o.ui = (flags & 2) != 0;
            o.position = Vector();
            o.euler = Vector();
            o.scale = Vector();
            const int64_t parent = in_.Signed();
            // Pre-order: a parent comes before its children.
            if (parent < -1 || parent >= static_cast<int64_t>(i))
                return Failed("gives an object a parent that is not before it");
            o.parent = static_cast<int>(parent);
            // The body is made in place and then filled. Without the bit nothing is read, and the
            // object keeps an empty optional.
            if ((flags & 4) != 0 && !Body(o.body.emplace()))
                return false;
            o.components.resize(in_.Items());
            for (ComponentDef& c : o.components) {
                const size_t type = in_.Count();
                if (type >= registry_.types().size())
                    return Failed("names a component type this game does not have");
                c.type = &registry_.types()[type];
                // The depth starts at 0 for each component, so the nesting limit applies to each
                // of its values separately.
                if (!Fields(c.type->fields, c.fields, objects.size(), 0))
                    return false;
            }
        }
        return in_.ok() || Failed("is cut short");
    }

    // Lists come before the trees that point into them: a reference is resolved as soon as it is
    // read, with no second pass to mend it.
    bool Contents() {
        content_.folder_ = in_.Text();
        content_.scene_.name = in_.Text();
        content_.scene_.file = in_.Text();
        content_.gravity_ = in_.Real();
        content_.physicsRate_ = in_.Real();
        content_.materials_.resize(in_.Items());
        for (Material& m : content_.materials_) {
            m.name = in_.Text();
            m.color = ColorOf();
        }
        content_.groups_.resize(in_.Items());
        for (MixerGroup& g : content_.groups_) {
            g.name = in_.Text();
            g.volume = in_.Real();
        }
        const std::string sounds = in_.Text();
        // Tested before the recipes are used, so that a text cut short is reported as such and not
        // as unreadable recipes.
        if (!in_.ok())
            return Failed("is cut short");
        std::vector<AudioClip> clips;
        if (!ClipsFromPacked(sounds, clips))
            return Failed("holds sound recipes that cannot be read");
        // The recipes are kept beside the clips made from them, because Pack writes the recipes
        // and not the clips.
        content_.sounds_ = sounds;
        // The clips move into the deque before any object is read, so that references get their
        // lasting addresses.
        for (AudioClip& c : clips)
            content_.clips_.push_back(std::move(c));
        // Every template first: the objects' fields may name any of them.
        content_.templates_.resize(in_.Items());
        for (Template& t : content_.templates_) {
            t.name = in_.Text();
            t.file = in_.Text();
        }
        // The trees form a second run after all the names and files, just as Pack writes them.
        for (Template& t : content_.templates_)
            if (!Objects(t.objects))
                return false;
        if (!Objects(content_.scene_.objects))
            return false;
        // Just the closing digest, which Header has already compared, may be left; with 9 bytes
        // remaining the file is refused.
        return in_.Rest().size() == sizeof(uint64_t) || Failed("has bytes after its end");
    }

  private:
    Content& content_;
    const ComponentRegistry& registry_;
    PackedReader in_;
    ContentError error_;
};

std::string Content::Pack(const ComponentRegistry& registry) const {
    std::string out;
    PackedWriter w(out);
    for (const char c : kMagic)
        w.Byte(static_cast<uint8_t>(c));
    // Header reads these three in this order: the format, the content's digest and the digest of
    // the rules.
    w.Raw(kPackFormat);
    w.Raw(digest_);
    w.Raw(RulesDigest(registry));
    w.Text(folder_);
    w.Text(scene_.name);
    w.Text(scene_.file);
    w.Real(gravity_);
    w.Real(physicsRate_);
    w.Count(materials_.size());
    for (const Material& m : materials_) {
        w.Text(m.name);
        // A short-lived Packer on the same string puts the colour right after the name.
        Packer(*this, out).ColorOf(m.color);
    }
    w.Count(groups_.size());
    for (const MixerGroup& g : groups_) {
        w.Text(g.name);
        w.Real(g.volume);
    }
    w.Text(sounds_);
    w.Count(templates_.size());
    for (const Template& t : templates_) {
        w.Text(t.name);
        w.Text(t.file);
    }
    Packer p(*this, out);
    // Trees are written in list order without names of their own, so the reader matches them to
    // the templates by position.
    for (const Template& t : templates_)
        p.Objects(t.objects, registry);
    p.Objects(scene_.objects, registry);
    Digest d;
    // Covers all bytes so far, the magic included, and is taken before its own eight bytes are
    // added; Header leaves those eight out in the same way.
    d.Bytes(out.data(), out.size());
    w.Raw(d.value);
    return out;
}

std::unique_ptr<Content> Content::Unpack(std::string_view bytes, const ComponentRegistry& registry,
                                         std::string_view expectedVersion, ContentError* error) {
    auto content = std::unique_ptr<Content>(new Content());
    ContentUnpacker in(*content, registry, bytes);
    // Contents runs only after Header has passed. On a failure in either, the partly filled
    // content is destroyed with its pointer and the caller gets nullptr.
    if (!in.Header(expectedVersion, bytes) || !in.Contents()) {
        // `error` may be null, for a caller that only needs to know whether it worked.
        if (error)
            *error = in.error();
        return nullptr;
    }
    return content;
}

}  // namespace pl::engine
