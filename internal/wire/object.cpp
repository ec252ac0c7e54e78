#include "wire/object.h"

#include <cassert>
#include <variant>

namespace wire {

struct Value::Node {
  std::variant<std::string, List, Map> data;
};

// Values may be nested to the reader's depth limit, so copying, comparing and
// releasing walk the tree with an explicit work list instead of recursing.
struct Value::Walk {
  // A copy of everything but the node: the caller fills the node later.
  static Value Shallow(const Value& v) {
    Value out;
    out.kind_ = v.kind_;
    out.bool_ = v.bool_;
    out.number_ = v.number_;
    return out;
  }

  static void Copy(const Value& src, Value& dst) {
    std::vector<std::pair<const Value*, Value*>> work;
    work.emplace_back(&src, &dst);
    while (!work.empty()) {
      auto [from, to] = work.back();
      work.pop_back();
      if (!from->node_) continue;
      to->node_ = std::make_unique<Node>();
      if (const auto* text = std::get_if<std::string>(&from->node_->data)) {
        to->node_->data = *text;
      } else if (const auto* list = std::get_if<List>(&from->node_->data)) {
        List& out = to->node_->data.emplace<List>();
        out.reserve(list->size());
        for (const Value& item : *list) out.push_back(Shallow(item));
        for (std::size_t i = 0; i < list->size(); ++i) work.emplace_back(&(*list)[i], &out[i]);
      } else {
        const Map& map = std::get<Map>(from->node_->data);
        Map& out = to->node_->data.emplace<Map>();
        for (const auto& [key, item] : map) {
          auto it = out.emplace_hint(out.end(), key, Shallow(item));
          work.emplace_back(&item, &it->second);
        }
      }
    }
  }

  static bool Equal(const Value& a, const Value& b) {
    std::vector<std::pair<const Value*, const Value*>> work;
    work.emplace_back(&a, &b);
    while (!work.empty()) {
      auto [x, y] = work.back();
      work.pop_back();
      if (x->kind_ != y->kind_) return false;
      switch (x->kind_) {
        case Kind::kNull:
          break;
        case Kind::kBool:
          if (x->bool_ != y->bool_) return false;
          break;
        case Kind::kNumber:
          if (x->number_ != y->number_) return false;
          break;
        case Kind::kText:
          if (x->asText() != y->asText()) return false;
          break;
        case Kind::kList: {
          const List& l = x->asList();
          const List& r = y->asList();
          if (l.size() != r.size()) return false;
          for (std::size_t i = 0; i < l.size(); ++i) work.emplace_back(&l[i], &r[i]);
          break;
        }
        case Kind::kMap: {
          const Map& l = x->asMap();
          const Map& r = y->asMap();
          if (l.size() != r.size()) return false;
          for (auto li = l.begin(), ri = r.begin(); li != l.end(); ++li, ++ri) {
            if (li->first != ri->first) return false;
            work.emplace_back(&li->second, &ri->second);
          }
          break;
        }
      }
    }
    return true;
  }

  // Detaches every nested node before the parent goes, so no destructor
  // below this one has anything left to recurse into.
  static void Release(std::unique_ptr<Node> root) {
    if (std::holds_alternative<std::string>(root->data)) return;
    std::vector<std::unique_ptr<Node>> work;
    work.push_back(std::move(root));
    while (!work.empty()) {
      std::unique_ptr<Node> node = std::move(work.back());
      work.pop_back();
      if (auto* list = std::get_if<List>(&node->data)) {
        for (Value& item : *list) {
          if (item.node_) work.push_back(std::move(item.node_));
        }
      } else if (auto* map = std::get_if<Map>(&node->data)) {
        for (auto& entry : *map) {
          if (entry.second.node_) work.push_back(std::move(entry.second.node_));
        }
      }
    }
  }
};

Value::Value() noexcept = default;

Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.bool_ = b;
  return v;
}

Value Value::Number(double d) {
  Value v;
  v.kind_ = Kind::kNumber;
  v.number_ = d;
  return v;
}

Value Value::Text(std::string s) {
  Value v;
  v.kind_ = Kind::kText;
  v.node_ = std::make_unique<Node>(Node{std::move(s)});
  return v;
}

Value Value::Of(List items) {
  Value v;
  v.kind_ = Kind::kList;
  v.node_ = std::make_unique<Node>(Node{std::move(items)});
  return v;
}

Value Value::Of(Map members) {
  Value v;
  v.kind_ = Kind::kMap;
  v.node_ = std::make_unique<Node>(Node{std::move(members)});
  return v;
}

Value::Value(const Value& other) : kind_(other.kind_), bool_(other.bool_), number_(other.number_) {
  Walk::Copy(other, *this);
}

Value::Value(Value&& other) noexcept
    : kind_(other.kind_),
      bool_(other.bool_),
      number_(other.number_),
      node_(std::move(other.node_)) {
  other.kind_ = Kind::kNull;
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value's tree: take it out before releasing.
    std::unique_ptr<Node> old = std::move(node_);
    kind_ = other.kind_;
    bool_ = other.bool_;
    number_ = other.number_;
    node_ = std::move(other.node_);
    other.kind_ = Kind::kNull;
    if (old) Walk::Release(std::move(old));
  }
  return *this;
}

Value::~Value() {
  if (node_) Walk::Release(std::move(node_));
}

bool Value::asBool() const {
  assert(kind_ == Kind::kBool);
  return bool_;
}

double Value::asNumber() const {
  assert(kind_ == Kind::kNumber);
  return number_;
}

const std::string& Value::asText() const {
  assert(kind_ == Kind::kText);
  return std::get<std::string>(node_->data);
}

const List& Value::asList() const {
  assert(kind_ == Kind::kList);
  return std::get<List>(node_->data);
}

List& Value::asList() {
  assert(kind_ == Kind::kList);
  return std::get<List>(node_->data);
}

const Map& Value::asMap() const {
  assert(kind_ == Kind::kMap);
  return std::get<Map>(node_->data);
}

Map& Value::asMap() {
  assert(kind_ == Kind::kMap);
  return std::get<Map>(node_->data);
}

bool operator==(const Value& a, const Value& b) { return Value::Walk::Equal(a, b); }

}  // namespace wire
