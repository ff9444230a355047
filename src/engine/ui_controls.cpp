/*
 * Carries screen changes out to the scene's observer and control presses in to component
 * operations. Shows and hides go out at once, while text changes wait in a queue of object ids for
 * FlushTexts. Press passes a button's onClick to CallOperation, which resolves it through the
 * registry and the store.
 */
#include "engine/ui_controls.hpp"

#include "engine/object_data.hpp"
#include "engine/object_store.hpp"
#include "engine/scene_services.hpp"
#include "platform/ui.hpp"

namespace pl::engine {

void UiControls::NotifyActive(GameObject& o, bool active) {
    if (services_.observer() && o.isUi() && !o.destroyed())
        services_.observer()->OnActive(o, active);
}

void UiControls::NotifyText(GameObject& o) {
    if (o.destroyed() || o.data_->textDirty)
        return;
    o.data_->textDirty = true;
    dirtyTexts_.push_back(o.id());
}

void UiControls::FlushTexts() {
    std::vector<uint64_t> ids;
    // Emptied before the loop, so a label set again from inside OnText waits for the next flush.
    ids.swap(dirtyTexts_);
    for (uint64_t id : ids) {
        GameObject* o = store_.ObjectById(id);
        if (!o)
            continue;
        o->data_->textDirty = false;
        auto* label = o->GetComponent<Text>();
        // A label changed from A to B and back between flushes is not reported.
        if (!label || label->text() == o->data_->reportedText)
            continue;
        o->data_->reportedText = label->text();
        if (services_.observer())
            services_.observer()->OnText(*o, label->text());
    }
}

bool UiControls::Press(std::string_view controlName) {
    GameObject* o = store_.Find(controlName);
    if (!o)
        return false;
    auto* button = o->GetComponent<Button>();
    if (!button)
        return false;
    // Set before the call, so a failed operation still leaves the button selected.
    selectedId_ = o->id();
    if (!CallOperation(button->onClick))
        return false;
    ++presses_;
    return true;
}

bool UiControls::CallOperation(std::string_view operation) {
    // "Menu.Open" splits at index 4 into "Menu" and "Open"; a later dot stays in the operation
    // name.
    size_t dot = operation.find('.');
    if (dot == std::string_view::npos)
        return false;
    const ComponentType* type = registry_.Find(operation.substr(0, dot));
    if (!type)
        return false;
    std::string_view opName = operation.substr(dot + 1);
    for (const OperationInfo& op : type->operations) {
        if (op.name != opName)
            continue;
        Component* c = store_.FindComponent(type->type);
        if (!c)
            return false;
        op.call(*c);
        return true;
    }
    return false;
}

GameObject* UiControls::selected() const {
    return selectedId_ ? store_.ObjectById(selectedId_) : nullptr;
}

}  // namespace pl::engine
