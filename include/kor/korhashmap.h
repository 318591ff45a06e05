// korhashmap.h - chained hash map with prime bucket counts.
//
// The owner fixes the bucket count at creation; the bucket array itself is
// allocated by the first insertion. New nodes go to the head of their chain.
// When the node count reaches 0.8 x the bucket count the table is rebuilt with
// the next prime of the table below. Nodes are never removed one by one.
#pragma once

#include <cstdint>

/// The first prime of the table (smallest prime above 2^k, k = 0..30) that is
/// greater than `n`; 2147483659 when none is.
uint32_t nextPrime(uint32_t n);

template <typename Key, typename HashFunc, typename Value = void*>
class KorHashMap {
public:
    struct Node {
        uint32_t bucket;
        Key key;
        Value value;
        Node* next;
    };

    explicit KorHashMap(uint32_t bucketCount) : bucketCount_(bucketCount) {}
    KorHashMap(const KorHashMap&) = delete;
    KorHashMap& operator=(const KorHashMap&) = delete;
    ~KorHashMap() { clear(); }

    uint32_t bucketCount() const { return bucketCount_; }
    uint32_t count() const { return count_; }
    bool hasBuckets() const { return buckets_ != nullptr; }
    Node* bucketHead(uint32_t i) const { return buckets_ ? buckets_[i] : nullptr; }

    uint32_t bucketOf(const Key& key) const { return bucketCount_ ? hasher_(key) % bucketCount_ : 0; }

    /// The node holding `key`, or null; `bucket` receives the key's bucket index.
    Node* find(const Key& key, uint32_t* bucket = nullptr) const {
        uint32_t b = bucketOf(key);
        if (bucket) *bucket = b;
        if (!buckets_) return nullptr;
        for (Node* n = buckets_[b]; n; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }

    /// The value slot of `key`, creating its node with a zero value when absent.
    Value& findOrInsert(const Key& key) {
        uint32_t b = 0;
        if (Node* n = find(key, &b)) return n->value;
        Node* n = new Node{b, key, Value(), nullptr};
        insert(n);
        return n->value;
    }

    /// Rebuilds the table with `n` buckets; chains that move together reverse.
    void rehash(uint32_t n) {
        if (n == 0 || n == bucketCount_ || !buckets_) return;
        Node** fresh = new Node*[n]();
        for (uint32_t i = 0; i < bucketCount_; ++i) {
            Node* node = buckets_[i];
            while (node) {
                Node* next = node->next;
                node->bucket = hasher_(node->key) % n;
                node->next = fresh[node->bucket];
                fresh[node->bucket] = node;
                node = next;
            }
        }
        delete[] buckets_;
        buckets_ = fresh;
        bucketCount_ = n;
    }

    /// Destroys every node and the bucket array; the bucket count stays.
    void clear() {
        if (!buckets_) return;
        for (uint32_t i = 0; i < bucketCount_; ++i) {
            Node* node = buckets_[i];
            while (node) {
                Node* next = node->next;
                delete node;
                node = next;
            }
        }
        delete[] buckets_;
        buckets_ = nullptr;
        count_ = 0;
    }

    /// Iteration order: buckets ascending, each chain from its head.
    Node* first() const { return nextFrom(0); }
    Node* next(const Node* node) const {
        if (node->next) return node->next;
        return nextFrom(node->bucket + 1);
    }

private:
    Node* nextFrom(uint32_t bucket) const {
        if (!buckets_) return nullptr;
        for (uint32_t i = bucket; i < bucketCount_; ++i)
            if (buckets_[i]) return buckets_[i];
        return nullptr;
    }

    void insert(Node* node) {
        if (!buckets_) {
            clear();
            buckets_ = new Node*[bucketCount_]();
        }
        node->next = buckets_[node->bucket];
        buckets_[node->bucket] = node;
        ++count_;
        if (static_cast<double>(count_) >= 0.8 * static_cast<double>(bucketCount_)) rehash(nextPrime(bucketCount_));
    }

    Node** buckets_ = nullptr;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
    HashFunc hasher_;
};
