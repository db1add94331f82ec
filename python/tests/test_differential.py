"""Random operations on a Tree against a model made of collections.Counter
(counts) and dict (values), with prefix queries answered by brute force:
the tree's own operations, and those it shares with Counter."""
import collections
import random

import pytest

import stringtree
from conftest import encoded, tree_order

# Few distinct letters, case pairs, non-ASCII and the empty key, so that
# keys share beginnings, case variants meet and order is signed.
ALPHABET = ["a", "b", "A", "\u00e9", "/"]


def random_key(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 5)))


class Model:
    def __init__(self):
        self.counts = collections.Counter()
        self.values = {}

    def remove(self, key):
        self.values.pop(key, None)
        return self.counts.pop(key, 0)

    def under(self, prefix):
        return sorted((k for k in self.counts if k.startswith(prefix)),
                      key=tree_order)

    def longest_prefix(self, text):
        stored = [k for k in self.counts if text.startswith(k)]
        if not stored:
            return None
        key = max(stored, key=len)
        return key, self.counts[key], self.values.get(key, 0)

    def lower_bound(self, key):
        later = [k for k in self.counts if tree_order(k) >= tree_order(key)]
        return min(later, key=tree_order) if later else None

    def variants(self, key):
        """The stored keys equal to key with ASCII case ignored, in order."""
        return sorted((k for k in self.counts
                       if encoded(k).lower() == encoded(key).lower()),
                      key=tree_order)


@pytest.mark.parametrize("seed", range(8))
def test_random_operations_against_counter_and_dict(seed):
    rng = random.Random(seed)
    tree, model = stringtree.Tree(), Model()
    for step in range(1500):
        key = random_key(rng)
        choice = rng.random()
        if choice < 0.35:
            model.counts[key] += 1
            assert tree.tally(key) == model.counts[key]
        elif choice < 0.45:
            batch = [random_key(rng) for _ in range(rng.randint(0, 30))]
            tree.update(batch if rng.random() < 0.5 else iter(batch))
            model.counts.update(batch)
        elif choice < 0.55:
            if key in model.counts:
                assert tree.remove(key) == model.remove(key)
            else:
                with pytest.raises(KeyError):
                    tree.remove(key)
        elif choice < 0.58:
            gone = [k for k in model.counts if k.startswith(key)]
            assert tree.remove_prefix(key) == len(gone)
            for k in gone:
                model.remove(k)
        elif choice < 0.68:
            if key in model.counts:
                value = rng.randrange(2**32)
                tree.set_value(key, value)
                model.values[key] = value
        assert len(tree) == len(model.counts)
        if step % 50 == 0:
            check_queries(tree, model, rng)
    check_queries(tree, model, rng)


def check_queries(tree, model, rng):
    expected = sorted(model.counts, key=tree_order)
    assert list(tree) == expected
    assert tree.items() == [(k, model.counts[k]) for k in expected]
    for _ in range(20):
        key = random_key(rng)
        assert tree.get(key) == model.counts.get(key)
        assert (key in tree) == (key in model.counts)
        assert tree.keys(key) == model.under(key)
        assert tree.keys(encoded(key)) == [encoded(k) for k in model.under(key)]
        assert tree.longest_prefix(key) == model.longest_prefix(key)
        assert tree.lower_bound(key) == model.lower_bound(key)
        variants = model.variants(key)
        assert tree.count_ignoring_case(key) == sum(
            model.counts[k] for k in variants)
        assert tree.find(key, case=False) == (
            model.counts[variants[0]] if variants else 0)
        if key in model.counts:
            assert tree.value(key) == model.values.get(key, 0)


def check_counter_view(tree, model):
    """What the tree holds as a Counter and a dict of values tell it."""
    expected = sorted(model.counts, key=tree_order)
    assert tree.total() == model.counts.total()
    assert tree.items_with_values() == [
        (k, model.counts[k], model.values.get(k, 0)) for k in expected]
    rebuilt = stringtree.Tree(dict(model.counts))
    for k, value in model.values.items():
        rebuilt.set_value(k, value)
    assert rebuilt == tree


@pytest.mark.parametrize("seed", range(6))
def test_random_counter_operations_against_counter_and_dict(seed):
    """update from mappings, t[key] = count, pop and set_value mixed: a
    count set lower keeps the key's value, one set to 0 or popped takes it
    away."""
    rng = random.Random(seed)
    tree, model = stringtree.Tree(), Model()
    for step in range(1200):
        key = random_key(rng)
        choice = rng.random()
        if choice < 0.3:
            pairs = {random_key(rng): rng.randint(0, 4)
                     for _ in range(rng.randint(0, 8))}
            tree.update(pairs if rng.random() < 0.5
                        else collections.Counter(pairs))
            model.counts.update(pairs)
            model.counts = +model.counts  # a tree keeps no count of 0
        elif choice < 0.55:
            count = rng.randint(0, 6)
            tree[key] = count
            if count == 0:
                model.remove(key)
            else:
                model.counts[key] = count
        elif choice < 0.7:
            assert tree.pop(key, None) == (model.remove(key) or None)
        elif choice < 0.85:
            if key in model.counts:
                value = rng.randrange(2**32)
                tree.set_value(key, value)
                model.values[key] = value
        else:
            model.counts[key] += 1
            assert tree.tally(key) == model.counts[key]
        assert len(tree) == len(model.counts)
        if step % 50 == 0:
            check_counter_view(tree, model)
            check_queries(tree, model, rng)
    check_counter_view(tree, model)
